#include "tests/merge/MergeFixture.h"

#include "config/uEDCode.h"
#include "config/uSrvConfigure.h"
#include "gamedb/SqlResource.h"
#include "merge/RenameLog.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace olvek::test {

namespace {

// A table script with its back-quoted name replaced by a qualified one.
QString Script(const char* name, const QString& quotedName, const QString& qualified) {
    return gamedb::JoinSQLLines(gamedb::LoadSQLResource(QLatin1String(name)))
        .replace(quotedName, qualified);
}

QString QuotedName(const QString& name) {
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QLatin1String("``")) +
           QLatin1Char('`');
}

}  // namespace

TMergeFixture::TMergeFixture(const MySqlServer& server)
    : server_(server),
      admin_(db::CreateDBManager(QStringLiteral("MySQL"), server.host, QString(), server.user,
                                 server.password, server.port)) {}

TMergeFixture::~TMergeFixture() {
    try {
        for (const QString& database : databases_) {
            admin_->ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS ") + QuotedName(database));
        }
    } catch (const std::exception& error) {
        // A server that a test killed takes its databases with it.
        ADD_FAILURE() << "cannot drop the test databases: " << error.what();
    }
}

QString TMergeFixture::CreateDatabase(const QString& tag) {
    const QString database =
        QStringLiteral("olvek_t%1_%2").arg(QCoreApplication::applicationPid()).arg(tag);
    admin_->ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS ") + QuotedName(database));
    admin_->ExecSQL(QStringLiteral("CREATE DATABASE ") + QuotedName(database));
    databases_ << database;
    const QLatin1String placeholder("`%s`");
    admin_->ExecSQL(Script("CREATE_SERVER", QStringLiteral("`servers`"),
                           merge::QualifiedTableName(database, QStringLiteral("servers"))));
    admin_->ExecSQL(Script("CREATE_ACCOUNT", placeholder,
                           merge::QualifiedTableName(database, QStringLiteral("account"))));
    return database;
}

void TMergeFixture::CreateServer(const QString& database, int serverId) {
    const QLatin1String placeholder("`%s`");
    const auto table = [&](const char* prefix) {
        return merge::QualifiedTableName(database,
                                         QLatin1String(prefix) + QString::number(serverId));
    };
    admin_->ExecSQL(Script("CREATE_PLAYER", placeholder, table("players_")));
    admin_->ExecSQL(Script("CREATE_GUILD", placeholder, table("guilds_")));
    admin_->ExecSQL(QStringLiteral("INSERT INTO %1 (serverId, serverName) VALUES (%2, 'S%2')")
                        .arg(merge::QualifiedTableName(database, QStringLiteral("servers")))
                        .arg(serverId));
}

QString TMergeFixture::WritePartition(const QString& name, int serverId, const QString& database,
                                      int port) {
    const MySqlServer& server = server_;
    const QString folder = folders_.path() + QLatin1Char('/') + name + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("Trel200"));
    config::TCustomDBSrvConfigure partition;
    partition.SetServerID(serverId);
    partition.SetDBServer(server.host);
    partition.SetDBPort(port == 0 ? server.port : port);
    partition.SetDBUserName(server.user);
    partition.SetDBPassword(QString::fromLatin1(config::EncodeDBPassword(server.password)));
    partition.SetDBDataBase(database);
    partition.SaveToXMLFile(config::PartitionConfigFileName(folder));
    return folder;
}

void TMergeFixture::Reconnect() {
    admin_ = db::CreateDBManager(QStringLiteral("MySQL"), server_.host, QString(), server_.user,
                                 server_.password, server_.port);
}

void TMergeFixture::Exec(const QString& sql) {
    admin_->ExecSQL(sql);
}

QStringList TMergeFixture::Column(const QString& sql) {
    QStringList values;
    const auto query = admin_->CreateQuery(sql);
    query->Open();
    for (query->First(); !query->Eof(); query->Next()) {
        const db::TUniField field = query->Fields(0);
        values << (field.IsNull() ? QStringLiteral("<NULL>") : field.AsString());
    }
    return values;
}

QString TMergeFixture::Value(const QString& sql) {
    const QStringList values = Column(sql);
    return values.isEmpty() ? QString() : values.front();
}

QStringList TMergeFixture::Tables(const QString& database) {
    return Column(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                 "table_schema = '%1' ORDER BY table_name")
                      .arg(database));
}

// Text as a SQL literal that does not depend on the escaping under test.
QString TextLiteral(const QString& text) {
    return QStringLiteral("CONVERT(X'%1' USING utf8mb4)")
        .arg(QString::fromLatin1(text.toUtf8().toHex()));
}

void InsertPlayers(TMergeFixture& fixture, const QString& db, int serverId,
                   std::initializer_list<TPlayerRow> players) {
    for (const TPlayerRow& p : players) {
        fixture.Exec(
            QStringLiteral("INSERT INTO %1 (playerId, serverId, sAccount, sChrName, nLevel, "
                           "btReLevel, boDeleted) VALUES (%2, %3, %4, %5, %6, 0, 0)")
                .arg(merge::QualifiedTableName(db, QStringLiteral("players_%1").arg(serverId)),
                     QString::number(p.id), QString::number(serverId), TextLiteral(p.account),
                     TextLiteral(p.name), QString::number(p.level)));
    }
}

void InsertGuilds(TMergeFixture& fixture, const QString& db, int serverId,
                  std::initializer_list<TGuildRow> guilds) {
    for (const TGuildRow& g : guilds) {
        fixture.Exec(
            QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, 0, 0, 0, 0, 50, 0, 0, NULL, NULL)")
                .arg(merge::QualifiedTableName(db, QStringLiteral("guilds_%1").arg(serverId)),
                     QString::number(g.id), QString::number(serverId), TextLiteral(g.name)));
    }
}

void InsertAccounts(TMergeFixture& fixture, const QString& db,
                    std::initializer_list<QString> names) {
    for (const QString& name : names) {
        fixture.Exec(
            QStringLiteral("INSERT INTO %1 (sAccount) VALUES (%2)")
                .arg(merge::QualifiedTableName(db, QStringLiteral("account")), TextLiteral(name)));
    }
}

TMergeScene BuildMergeScene(TMergeFixture& fixture, const QString& mainTag, const QString& subTag) {
    TMergeScene scene;
    scene.mainDb = fixture.CreateDatabase(mainTag);
    scene.subDb = fixture.CreateDatabase(subTag);
    fixture.CreateServer(scene.mainDb, 5);
    fixture.CreateServer(scene.mainDb, 2);
    fixture.CreateServer(scene.subDb, 3);
    fixture.Exec(QStringLiteral("UPDATE %1 SET mergedServers = '5,' WHERE serverId = 5")
                     .arg(merge::QualifiedTableName(scene.mainDb, QStringLiteral("servers"))));
    InsertAccounts(fixture, scene.mainDb,
                   {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("bob1")});
    InsertAccounts(fixture, scene.subDb,
                   {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol")});
    InsertPlayers(fixture, scene.mainDb, 5,
                  {{50000000001, "alice", "张三", 60},
                   {50000000002, "bob", "O'Neil\\x", 50},
                   {50000000003, "bob1", "S2.Hero", 10},
                   {50000000004, "alice", "Hero", 10}});
    InsertPlayers(fixture, scene.mainDb, 2,
                  {{20000000001, "alice", "张三", 40},
                   {20000000002, "erin", "Hero", 30},
                   {20000000003, "erin", "O'Neil\\x", 20}});
    InsertPlayers(fixture, scene.subDb, 3,
                  {{30000000001, "alice", "Knight", 55},
                   {30000000002, "bob", "张三", 65},
                   {30000000003, "carol", "Mage", 35}});
    InsertGuilds(fixture, scene.mainDb, 5, {{50000000001, "天下"}, {50000000002, "Alliance"}});
    InsertGuilds(fixture, scene.mainDb, 2, {{20000000001, "天下"}});
    InsertGuilds(fixture, scene.subDb, 3, {{30000000001, "Alliance"}, {30000000002, "江湖"}});
    scene.mainFolder = fixture.WritePartition(QStringLiteral("main"), 5, scene.mainDb);
    scene.subFolders = {fixture.WritePartition(QStringLiteral("sub2"), 2, scene.mainDb),
                        fixture.WritePartition(QStringLiteral("sub3"), 3, scene.subDb)};
    return scene;
}

void TRecordingFrontEnd::Log(const QString& line) {
    // "[yyyy-mm-dd hh:nn:ss]" is 21 characters.
    EXPECT_EQ(line.indexOf(QLatin1Char(']')), 20) << line.toStdString();
    lines << line.mid(21);
}

QStringList TRecordingDatabase::StartingWith(const QString& head) const {
    QStringList found;
    for (const QString& statement : statements) {
        if (statement.startsWith(head)) {
            found << statement;
        }
    }
    return found;
}

void TRecordingDatabase::ExecSQL(const QString& sql) {
    statements << sql;
    inner_.ExecSQL(sql);
}

void TRecordingDatabase::ForEachRow(const QString& sql, const QStringList& fields,
                                    const RowVisitor& visit) {
    statements << sql;
    inner_.ForEachRow(sql, fields, visit);
}

void TRecordingDatabase::ExecForServer(const QString& sql, int serverId, const QString& valueName,
                                       const QString& text) {
    statements << sql;
    inner_.ExecForServer(sql, serverId, valueName, text);
}

void TRecordingDatabase::ExecForServer(const QString& sql, int serverId, const QString& valueName,
                                       const QDateTime& when) {
    statements << sql;
    inner_.ExecForServer(sql, serverId, valueName, when);
}

}  // namespace olvek::test
