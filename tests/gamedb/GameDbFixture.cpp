#include "tests/gamedb/GameDbFixture.h"

#include "tests/support/TestMySql.h"

#include <QUuid>

namespace olvek::gamedb::test {

namespace {

std::unique_ptr<db::TDBManager> ConnectTo(const QString& dataBase) {
    const olvek::test::MySqlServer& server = olvek::test::testMySqlServer();
    return db::CreateDBManager(QStringLiteral("MySQL"), server.host, dataBase, server.user,
                               server.password, server.port);
}

}  // namespace

void GameDbTest::SetUp() {
    // Qt's Id128 form of a random UUID has no braces or hyphens, so each test gets a distinct
    // database name that needs no quoting.
    FDataBase = QStringLiteral("olvek_gamedb_") + QUuid::createUuid().toString(QUuid::Id128);
    // Each test gets a database of its own on the shared MySQL test server. SetUp connects an
    // admin manager to the mysql database, creates a uniquely named database and connects a second
    // manager to it. TearDown closes that second manager first and then drops the database through
    // the admin one. MakeEngine and Rows all work on that same database name, so engines and
    // checks see the same rows.
    FAdmin = ConnectTo(QStringLiteral("mysql"));
    // On failure ASSERT returns from SetUp, leaving FDb null.
    ASSERT_TRUE(FAdmin->CreateDataBase(FDataBase));
    FDb = ConnectTo(FDataBase);
}

void GameDbTest::TearDown() {
    FDb.reset();
    // FAdmin is null if the first connect threw, and then nothing is dropped.
    if (FAdmin) {
        FAdmin->ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(FDataBase));
    }
}

std::unique_ptr<TVarnDBEngine> GameDbTest::MakeEngine(std::uint16_t serverId) const {
    const olvek::test::MySqlServer& server = olvek::test::testMySqlServer();
    return std::make_unique<TVarnDBEngine>(serverId, server.host, server.port, server.user,
                                           server.password, FDataBase);
}

QList<QStringList> GameDbTest::Rows(const QString& sql) const {
    const auto query = FDb->CreateQuery(sql);
    query->Open();
    QList<QStringList> rows;
    for (; !query->Eof(); query->Next()) {
        QStringList row;
        for (int i = 0; i < query->FieldCount(); ++i) {
            const db::TUniField field = query->Fields(i);
            // NULL is shown as "<null>" so it can be told apart from an empty string.
            row << (field.IsNull() ? QStringLiteral("<null>") : field.AsString());
        }
        rows << row;
    }
    return rows;
}

QString GameDbTest::Value(const QString& sql) const {
    const QList<QStringList> rows = Rows(sql);
    // An empty result, or a first row with no columns, gives an empty string.
    return rows.isEmpty() ? QString() : rows.first().value(0);
}

}  // namespace olvek::gamedb::test
