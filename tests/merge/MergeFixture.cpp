#include "tests/merge/MergeFixture.h"

#include "config/uEDCode.h"
#include "config/uSrvConfigure.h"
#include "gamedb/SqlResource.h"
#include "tests/support/TestMySql.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace olvek::test {

namespace {

QString Script(const char* name, const QString& table) {
    return gamedb::JoinSQLLines(gamedb::LoadSQLResource(QLatin1String(name)))
        .replace(QLatin1String("%s"), table);
}

}  // namespace

TMergeFixture::TMergeFixture() {
    const MySqlServer& server = testMySqlServer();
    admin_ = db::CreateDBManager(QStringLiteral("MySQL"), server.host, QString(), server.user,
                                 server.password, server.port);
}

TMergeFixture::~TMergeFixture() {
    for (const QString& database : databases_) {
        admin_->ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database));
    }
}

QString TMergeFixture::CreateDatabase(const QString& tag) {
    const QString database =
        QStringLiteral("olvek_t%1_%2").arg(QCoreApplication::applicationPid()).arg(tag);
    admin_->ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database));
    admin_->ExecSQL(QStringLiteral("CREATE DATABASE `%1`").arg(database));
    databases_ << database;
    const QString qualified = QLatin1Char('`') + database + QStringLiteral("`.");
    admin_->ExecSQL(
        Script("CREATE_SERVER", QString())
            .replace(QLatin1String("`servers`"), qualified + QStringLiteral("`servers`")));
    admin_->ExecSQL(Script("CREATE_ACCOUNT", database + QStringLiteral("`.`account")));
    return database;
}

void TMergeFixture::CreateServer(const QString& database, int serverId) {
    const QString prefix = QLatin1Char('`') + database + QStringLiteral("`.`");
    admin_->ExecSQL(
        Script("CREATE_PLAYER", QStringLiteral("%1players_%2`").arg(prefix).arg(serverId))
            .replace(QLatin1String("``"), QLatin1String("`")));
    admin_->ExecSQL(Script("CREATE_GUILD", QStringLiteral("%1guilds_%2`").arg(prefix).arg(serverId))
                        .replace(QLatin1String("``"), QLatin1String("`")));
    admin_->ExecSQL(
        QStringLiteral("INSERT INTO `%1`.servers (serverId, serverName) VALUES (%2, 'S%2')")
            .arg(database)
            .arg(serverId));
}

QString TMergeFixture::WritePartition(const QString& name, int serverId, const QString& database,
                                      int port) {
    const MySqlServer& server = testMySqlServer();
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
