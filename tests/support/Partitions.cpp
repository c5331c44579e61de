/*
 * Sets up throwaway MySQL databases, logins and partition config folders for tests. TestPartitions
 * connects with the server's admin account and creates one login when it is constructed. Each
 * CreateDatabase call grants that login every right on the new database and on names that begin
 * with the database name plus "_migrate_". AddPartition adds per-server tables, a servers row and
 * a config folder inside a temporary directory, and the other helpers insert rows or read results
 * back. The destructor drops every database and user the instance recorded. Queries select their
 * database on the one admin connection with USE and switch back to mysql afterwards.
 */
#include "tests/support/Partitions.h"

#include "config/uEDCode.h"
#include "config/uSrvConfigure.h"
#include "gamedb/SqlResource.h"
#include "tests/support/TestMySql.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <stdexcept>

namespace olvek::test {

// Stores the password in the form EncodeDBPassword produces. The config path is derived from the
// absolute folder with a trailing slash. The parent folders are created before saving, and a
// runtime_error is thrown if that fails.
void WritePartitionConfig(const QString& folder, const PartitionSettings& settings) {
    config::TCustomDBSrvConfigure configure;
    configure.SetServerID(settings.serverId);
    configure.SetDBDataBase(settings.database);
    configure.SetDBServer(settings.host);
    configure.SetDBPort(settings.port);
    configure.SetDBUserName(settings.user);
    configure.SetDBPassword(QString::fromLatin1(config::EncodeDBPassword(settings.password)));
    const QString path = config::PartitionConfigFileName(QDir(folder).absolutePath() + '/');
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw std::runtime_error("cannot create the folder of " + path.toStdString());
    }
    configure.SaveToXMLFile(path);
}

// Sends the text's UTF-8 bytes as a hex literal converted to utf8mb4, so quotes, backslashes and
// non-ASCII text need no escaping. For example, a' becomes CONVERT(X'6127' USING utf8mb4).
QString SqlQuoted(const QString& text) {
    return QStringLiteral("CONVERT(X'%1' USING utf8mb4)")
        .arg(QString::fromLatin1(text.toUtf8().toHex()));
}

// Wraps the name in backticks and doubles any backtick inside it, so a`b becomes `a``b`.
QString SqlIdentifier(const QString& name) {
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QLatin1String("``")) +
           QLatin1Char('`');
}

namespace {

// `name` as a database grant's pattern that matches it alone.
QString GrantPattern(const QString& name) {
    // In the database part of a GRANT, _ and % act as wildcards. Escaping both makes the pattern
    // match only this name. Backslashes are escaped first so the backslashes added afterwards are
    // not doubled. For example, olvek_t_x becomes olvek\_t\_x.
    return QString(name)
        .replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"));
}

}  // namespace

// The login name is "olvek_p_" plus 10 characters of a random UUID. The temporary folder is
// checked before any SQL runs. Reconnect must come before CREATE USER because it is what sets
// admin_. The login is recorded so the destructor drops it.
TestPartitions::TestPartitions(const MySqlServer& server)
    : server_(server),
      login_(QStringLiteral("olvek_p_") + QUuid::createUuid().toString(QUuid::Id128).left(10)),
      loginPassword_(QStringLiteral("partition-login")) {
    if (!folders_.isValid()) {
        throw std::runtime_error("cannot create a temporary folder for test partitions");
    }
    Reconnect();
    admin_->ExecSQL(
        QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2'").arg(login_, loginPassword_));
    users_ << login_;
}

// `right` goes into the statement verbatim, and the grant applies to every database.
void TestPartitions::GrantGlobal(const QString& right) {
    admin_->ExecSQL(QStringLiteral("GRANT %1 ON *.* TO '%2'@'%'").arg(right, login_));
}

// Replaces admin_ with a new connection to the mysql database using the server's admin
// credentials. Any database selected on the old connection does not carry over.
void TestPartitions::Reconnect() {
    admin_ = db::CreateDBManager(QStringLiteral("MySQL"), server_.host, QStringLiteral("mysql"),
                                 server_.user, server_.password, server_.port);
}

// Databases are dropped before users. Each statement has its own try block, so one failure does
// not skip the rest. IF EXISTS lets objects that are already gone pass without error.
TestPartitions::~TestPartitions() {
    QStringList drops;
    for (const QString& database : databases_) {
        drops << QStringLiteral("DROP DATABASE IF EXISTS ") + SqlIdentifier(database);
    }
    for (const QString& user : users_) {
        drops << QStringLiteral("DROP USER IF EXISTS '%1'@'%'").arg(user);
    }
    for (const QString& drop : drops) {
        try {
            admin_->ExecSQL(drop);
        } catch (const std::exception&) {
            // What is left behind dies with the throwaway server.
        }
    }
}

// The name is "olvek_t_" plus 12 UUID characters plus the tag. The second grant ends in an
// unescaped %, so it covers any name of the form <database>_migrate_…. Every database starts with
// the servers and account tables.
QString TestPartitions::CreateDatabase(const QString& tag) {
    const QString database =
        QStringLiteral("olvek_t_") + QUuid::createUuid().toString(QUuid::Id128).left(12) + tag;
    admin_->ExecSQL(
        QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(SqlIdentifier(database)));
    databases_ << database;
    admin_->ExecSQL(QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO '%2'@'%'")
                        .arg(SqlIdentifier(GrantPattern(database)), login_));
    admin_->ExecSQL(QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO '%2'@'%'")
                        .arg(SqlIdentifier(GrantPattern(database + QStringLiteral("_migrate_")) +
                                           QLatin1Char('%')),
                             login_));
    CreateTable(database, QStringLiteral("CREATE_SERVER"), QStringLiteral("servers"));
    CreateTable(database, QStringLiteral("CREATE_ACCOUNT"), QStringLiteral("account"));
    return database;
}

// Creates players_<serverId> and guilds_<serverId> and inserts a servers row named "<serverId>区".
// The folder counter prefix keeps folders distinct even when one serverId is added twice; for
// example, the first call with serverId 3 gives partition1_3/.
TestPartition TestPartitions::AddPartition(int serverId, const QString& database) {
    CreateTable(database, QStringLiteral("CREATE_PLAYER"),
                QStringLiteral("players_%1").arg(serverId));
    CreateTable(database, QStringLiteral("CREATE_GUILD"),
                QStringLiteral("guilds_%1").arg(serverId));
    Exec(database, QStringLiteral("INSERT INTO servers (serverId, serverName) VALUES (%1, %2)")
                       .arg(serverId)
                       .arg(SqlQuoted(QStringLiteral("%1区").arg(serverId))));
    const QString folder =
        FolderPath(QStringLiteral("partition%1_%2").arg(++nextFolder_).arg(serverId)) + '/';
    WritePartitionConfig(folder, SettingsFor(serverId, database));
    return TestPartition{serverId, database, folder};
}

PartitionSettings TestPartitions::SettingsFor(int serverId, const QString& database) const {
    return PartitionSettings{serverId,     database, server_.host,
                             server_.port, login_,   loginPassword_};
}

QString TestPartitions::FolderPath(const QString& name) const {
    return folders_.filePath(name);
}

// Creates a separate login that may only SELECT on `database` and writes a config folder that uses
// it. Its folder shares the nextFolder_ counter with AddPartition.
QString TestPartitions::ReadOnlyFolder(int serverId, const QString& database) {
    const QString user =
        QStringLiteral("olvek_ro_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString password = QStringLiteral("read-only");
    admin_->ExecSQL(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2'").arg(user, password));
    users_ << user;
    admin_->ExecSQL(
        QStringLiteral("GRANT SELECT ON %1.* TO '%2'@'%'").arg(SqlIdentifier(database), user));
    PartitionSettings settings = SettingsFor(serverId, database);
    settings.user = user;
    settings.password = password;
    const QString folder = FolderPath(QStringLiteral("read-only%1").arg(++nextFolder_)) + '/';
    WritePartitionConfig(folder, settings);
    return folder;
}

void TestPartitions::AddAccount(const QString& database, const QString& account) {
    Exec(database,
         QStringLiteral("INSERT INTO account (sAccount) VALUES (%1)").arg(SqlQuoted(account)));
}

// QString::arg fills the lowest-numbered placeholder everywhere it appears. %1 therefore sets both
// the table suffix and the serverId value, and the later calls fill %2, then %3 and %4 together,
// then %5.
void TestPartitions::AddCharacter(const TestPartition& partition, qint64 playerId,
                                  const QString& account, const QString& name, int level) {
    Exec(partition.database,
         QStringLiteral("INSERT INTO players_%1 (playerId, serverId, sAccount, sChrName, nLevel, "
                        "btReLevel, boDeleted, boSelected, dUpdateDate) "
                        "VALUES (%2, %1, %3, %4, %5, 0, 0, 0, NOW())")
             .arg(partition.serverId)
             .arg(playerId)
             .arg(SqlQuoted(account), SqlQuoted(name))
             .arg(level));
}

void TestPartitions::AddGuild(const TestPartition& partition, qint64 guildId, const QString& name) {
    Exec(partition.database,
         QStringLiteral("INSERT INTO guilds_%1 (guildId, serverId, name, buildPoint, aurae, "
                        "stability, flourishing, maxMemeber, isOpenGuildFountain, guildFountain) "
                        "VALUES (%2, %1, %3, 0, 0, 0, 0, 50, 0, 0)")
             .arg(partition.serverId)
             .arg(guildId)
             .arg(SqlQuoted(name)));
}

// Runs `sql` with `database` selected; InDatabase restores mysql afterwards.
void TestPartitions::Exec(const QString& database, const QString& sql) {
    InDatabase(database, [&] { admin_->ExecSQL(sql); });
}

QStringList TestPartitions::Values(const QString& database, const QString& sql) {
    QStringList values;
    InDatabase(database, [&] { admin_->QueryValues(sql, values); });
    return values;
}

// Returns the first value, or an empty QString when the query returns no rows.
QString TestPartitions::Value(const QString& database, const QString& sql) {
    return Values(database, sql).value(0);
}

// Collects every column of the first row as text. The list is empty when the result has no rows.
QStringList TestPartitions::FirstRow(const QString& database, const QString& sql) {
    QStringList values;
    InDatabase(database, [&] {
        const std::unique_ptr<db::TUniQuery> query = admin_->Query(sql);
        query->Open();
        for (int column = 0; !query->Eof() && column < query->FieldCount(); ++column) {
            values << query->Fields(column).AsString();
        }
    });
    return values;
}

QStringList TestPartitions::Tables(const QString& database) {
    return Values(database, QStringLiteral("SELECT table_name FROM information_schema.tables "
                                           "WHERE table_schema = DATABASE() ORDER BY table_name"));
}

// Builds one line per table: the name, its CREATE statement and its extended checksum. Comparing
// two snapshots therefore shows changes to either the schema or the data.
QStringList TestPartitions::Snapshot(const QString& database) {
    QStringList tables;
    for (const QString& table : Tables(database)) {
        const QString name = SqlIdentifier(table);
        tables << table + QLatin1Char(' ') +
                      FirstRow(database, QStringLiteral("SHOW CREATE TABLE ") + name).value(1) +
                      QLatin1Char(' ') +
                      FirstRow(database, QStringLiteral("CHECKSUM TABLE %1 EXTENDED").arg(name))
                          .value(1);
    }
    return tables;
}

// Finds tables named <table>_bak_<suffix> and returns the suffixes. For table players_3, a table
// named players_3_bak_x yields "x".
QStringList TestPartitions::BackupSuffixes(const QString& database, const QString& table) {
    const QString mark = table + QStringLiteral("_bak_");
    QStringList suffixes;
    for (const QString& name : Tables(database)) {
        if (name.startsWith(mark)) {
            suffixes << name.mid(mark.size());
        }
    }
    return suffixes;
}

// On failure the connection is switched back to mysql before rethrowing, so later calls always
// start from the same database.
void TestPartitions::InDatabase(const QString& database, const std::function<void()>& statements) {
    admin_->ExecSQL(QStringLiteral("USE ") + SqlIdentifier(database));
    try {
        statements();
    } catch (...) {
        admin_->ExecSQL(QStringLiteral("USE mysql"));
        throw;
    }
    admin_->ExecSQL(QStringLiteral("USE mysql"));
}

// Loads the named SQL resource and joins its lines into one statement, which then runs inside
// `database`.
void TestPartitions::CreateTable(const QString& database, const QString& script,
                                 const QString& table) {
    // The scripts name their table by a %s placeholder (servers by itself).
    Exec(database,
         gamedb::JoinSQLLines(gamedb::LoadSQLResource(script)).replace(QLatin1String("%s"), table));
}

}  // namespace olvek::test
