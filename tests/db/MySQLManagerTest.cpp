// The MySQL manager against the throwaway MariaDB: factory, every parameter
// and result kind, errors, the liveness check and reconnect, strict mode and
// the schema operations on real tables.

#include "db/uDBEngine.h"
#include "tests/support/TestMySql.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QUuid>

#include <functional>
#include <limits>

namespace olvek::db {
namespace {

using test::testMySqlServer;

// Every manager connects to the shared test server with its host, user, password and port; only
// the database and the provider spelling vary.
std::unique_ptr<TDBManager> ConnectTo(const QString& dataBase,
                                      const QString& provider = QStringLiteral("MySQL")) {
    const test::MySqlServer& server = testMySqlServer();
    return CreateDBManager(provider, server.host, dataBase, server.user, server.password,
                           server.port);
}

// Returns the first column of the first row, or an empty QString when the query returns no rows.
QString FirstValue(TDBManager& db, const QString& sql) {
    QStringList values;
    db.QueryValues(sql, values);
    return values.value(0);
}

// Each test gets a database of its own, dropped afterwards, and a manager
// connected to it whose tick count the test sets.
class MySqlManager : public ::testing::Test {
protected:
    void SetUp() override {
        // A random UUID suffix gives each test a database no other test or run shares.
        FDataBase = QStringLiteral("olvek_db_") + QUuid::createUuid().toString(QUuid::Id128);
        // The admin manager connects to the server's own "mysql" database, so it can create and
        // later drop the test's database and kill other sessions.
        FAdmin = ConnectTo(QStringLiteral("mysql"));
        ASSERT_TRUE(FAdmin->CreateDataBase(FDataBase));
        FManager = ConnectTo(FDataBase);
        // The manager reads its clock from FTick, so tests decide exactly when the ten-second
        // liveness probe is due.
        Manager().SetTickSource([this] { return FTick; });
    }
    void TearDown() override {
        // The test's manager is released before its database is dropped.
        FManager.reset();
        FAdmin->ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS ") + FDataBase);
    }

    // Throws std::bad_cast if the factory returned some other manager type.
    TUniDBManager& Manager() { return dynamic_cast<TUniDBManager&>(*FManager); }
    QString ConnectionId() { return FirstValue(*FManager, "SELECT CONNECTION_ID()"); }
    void KillManagersConnection() {
        // Kills the manager's server session from the admin connection, which looks to the manager
        // like a connection the server dropped.
        FAdmin->ExecSQL(QStringLiteral("KILL CONNECTION ") + ConnectionId());
    }

    QString FDataBase;
    std::unique_ptr<TDBManager> FAdmin;
    std::unique_ptr<TDBManager> FManager;
    // Starts far from zero; tests add to it to move the manager's clock forward.
    std::uint32_t FTick = 1'000'000;
};

// Both provider spellings give a TMySQLDBManager that reports the spelling it was given, and its
// session uses utf8mb4 and STRICT_ALL_TABLES.
TEST_F(MySqlManager, FactoryTakesBothSpellingsAndSetsUpTheSession) {
    for (const QString& provider : {QStringLiteral("MySQL"), QStringLiteral("Mysql")}) {
        const std::unique_ptr<TDBManager> db = ConnectTo(FDataBase, provider);
        EXPECT_NE(dynamic_cast<TMySQLDBManager*>(db.get()), nullptr);
        EXPECT_EQ(db->Provider(), provider);
        EXPECT_EQ(db->DBType(), udtMySQL);
        EXPECT_EQ(db->DataBase(), FDataBase);
        EXPECT_TRUE(db->Connected());
        EXPECT_EQ(FirstValue(*db, "SELECT @@character_set_connection"), "utf8mb4");
        EXPECT_TRUE(FirstValue(*db, "SELECT @@SESSION.sql_mode").contains("STRICT_ALL_TABLES"));
    }
}

// A wrong password and a missing database each make the factory throw EDBError: its fixed prefix
// names the provider, and the driver's own text follows.
TEST_F(MySqlManager, RefusedConnectionGivesTheFactoryMessageWithTheDriversText) {
    const test::MySqlServer& server = testMySqlServer();
    const struct {
        QString dataBase;
        QString password;
        const char* driverText;
    } cases[] = {
        {FDataBase, server.password + "-wrong", "Access denied for user"},
        {FDataBase + "_missing", server.password, "Unknown database"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TDBManager> db;
        try {
            db = CreateDBManager("Mysql", server.host, c.dataBase, server.user, c.password,
                                 server.port);
            ADD_FAILURE() << "connected";
        } catch (const EDBError& error) {
            const QString message = QString::fromUtf8(error.what());
            EXPECT_TRUE(message.startsWith(QStringLiteral("创建数据库对象:[Mysql] 错误 , ")))
                << error.what();
            EXPECT_TRUE(message.contains(c.driverText)) << error.what();
        }
        // The throw happens inside the factory, so nothing is ever assigned to db.
        EXPECT_EQ(db, nullptr);
    }
}

// One row of every kind: written through parameters, read back as fields.
struct TKinds {
    // Row 3 sets null, and then every column except id is written as NULL through Clear.
    int id;
    bool null;
    QString text;
    std::int32_t integer;
    std::int64_t large;
    bool boolean;
    QDateTime when;
    double real;
    QByteArray blob;
    std::uint16_t word;
    std::uint8_t byte;
};

TEST_F(MySqlManager, EveryParameterAndFieldKindRoundTrips) {
    FManager->ExecSQL(
        "CREATE TABLE kinds (id int PRIMARY KEY, t varchar(40), i int, l bigint, b tinyint(1), "
        "d datetime, f double, bl longblob, w smallint unsigned, by_ tinyint unsigned)");
    // Byte i holds i*31 mod 251, so byte 9 is 279 mod 251 = 28; any cut or shifted data in this
    // five-megabyte blob compares unequal.
    QByteArray severalMB(5 * 1024 * 1024 + 7, '\0');
    for (qsizetype i = 0; i < severalMB.size(); ++i) {
        severalMB[i] = static_cast<char>(i * 31 % 251);
    }
    const QDate day(2024, 2, 29);
    // Row 1 holds the type minimums, a leap day and an empty but non-null blob; row 2 holds the
    // maximums, an empty string and the large blob; row 3 is all NULL. Reading row 3 back must
    // give empty text, zeros, false and an invalid date-time.
    const TKinds rows[] = {
        {1, false, QStringLiteral("中文角色名"), std::numeric_limits<std::int32_t>::min(),
         std::numeric_limits<std::int64_t>::min(), true, QDateTime(day, QTime(23, 59, 58)), -1.5,
         QByteArray(""), 65535, 255},
        {2, false, QStringLiteral(""), std::numeric_limits<std::int32_t>::max(),
         std::numeric_limits<std::int64_t>::max(), false, QDateTime(day, QTime(0, 0, 1)), 1e300,
         severalMB, 0, 0},
        {3, true, {}, 0, 0, false, {}, 0.0, {}, 0, 0},
    };
    const auto insert = FManager->CreateQuery(
        "INSERT INTO kinds VALUES (:id, :t, :i, :l, :b, :d, :f, :bl, :w, :by_)");
    for (const TKinds& row : rows) {
        // "ID" matches the :id placeholder, so parameter names are found regardless of case.
        insert->ParamByName("ID").SetAsInteger(row.id);
        if (row.null) {
            for (const char* name : {"t", "i", "l", "b", "d", "f", "bl", "w", "by_"}) {
                insert->ParamByName(name).Clear();
            }
        } else {
            insert->ParamByName("t").SetAsString(row.text);
            insert->ParamByName("i").SetAsInteger(row.integer);
            insert->ParamByName("l").SetAsLargeInt(row.large);
            insert->ParamByName("b").SetAsBoolean(row.boolean);
            insert->ParamByName("d").SetAsDateTime(row.when);
            insert->ParamByName("f").SetAsFloat(row.real);
            insert->ParamByName("bl").SetBlobData(row.blob);
            insert->ParamByName("w").SetAsWord(row.word);
            insert->ParamByName("by_").SetAsByte(row.byte);
        }
        insert->Execute();
        // Each single-row insert reports one affected row.
        EXPECT_EQ(insert->RowsAffected(), 1);
    }

    // Read once as a plain statement and once through a bound parameter:
    // the driver decodes the two kinds of result differently.
    const auto plain = FManager->Query("SELECT * FROM kinds ORDER BY id");
    plain->Open();
    EXPECT_EQ(plain->RecordCount(), 3);
    EXPECT_EQ(plain->FieldCount(), 10);
    // Reopened with each row's id, so it always holds exactly the row that plain is currently on.
    const auto bound = FManager->Query("SELECT * FROM kinds WHERE id = :id");
    for (const TKinds& row : rows) {
        bound->ParamByName("id").SetAsInteger(row.id);
        bound->Open();
        // Both queries must decode the same values for the current row.
        for (TUniQuery* query : {plain.get(), bound.get()}) {
            SCOPED_TRACE(testing::Message()
                         << "row " << row.id << (query == plain.get() ? " plain" : " bound"));
            ASSERT_FALSE(query->Eof());
            // The field is declared as "id"; "ID" shows that field lookup ignores case too.
            EXPECT_EQ(query->FieldByName("ID").AsInteger(), row.id);
            EXPECT_EQ(query->FieldByName("t").IsNull(), row.null);
            EXPECT_EQ(query->FieldByName("bl").IsNull(), row.null);
            EXPECT_EQ(query->FieldByName("t").AsString(), row.text);
            EXPECT_EQ(query->FieldByName("i").AsInteger(), row.integer);
            EXPECT_EQ(query->FieldByName("l").AsLargeInt(), row.large);
            EXPECT_EQ(query->FieldByName("b").AsBoolean(), row.boolean);
            EXPECT_EQ(query->FieldByName("d").AsDateTime(), row.when);
            EXPECT_EQ(query->FieldByName("f").AsFloat(), row.real);
            EXPECT_EQ(query->FieldByName("bl").AsBytes(), row.blob);
            EXPECT_EQ(query->FieldByName("w").AsInteger(), row.word);
            // Fields is zero-based, so index 9 is the tenth column, by_.
            EXPECT_EQ(query->Fields(9).AsInteger(), row.byte);
            EXPECT_EQ(query->Fields(9).FieldName(), "by_");
        }
        // Only plain advances; bound is reopened for the next row instead.
        plain->Next();
    }
    EXPECT_TRUE(plain->Eof());
}

TEST_F(MySqlManager, NamesOfParametersAndFieldsAreChecked) {
    FManager->ExecSQL("CREATE TABLE t (a int)");
    // Placeholders ":a" and ":A" count as one parameter named "a".
    const auto query = FManager->CreateQuery("SELECT a FROM t WHERE a = :a OR a = :A");
    EXPECT_EQ(query->ParamNames(), QStringList{"a"});
    // Asking for an unknown parameter throws rather than creating it.
    EXPECT_THROW(query->ParamByName("b"), EDBError);
    query->ParamByName("a").SetAsInteger(1);
    query->Open();
    EXPECT_TRUE(query->Eof());
    EXPECT_EQ(query->RecordCount(), 0);
    EXPECT_THROW(query->FieldByName("missing"), EDBError);
    // The result has only one column, so index 1 is out of range and throws.
    EXPECT_THROW(query->Fields(1), EDBError);
}

// ExecSQL returns the affected row count: the UPDATE matches 2 and 3 out of 1, 2, 3, so it returns
// 2. Errors carry only the driver's text.
TEST_F(MySqlManager, ExecSQLCountsRowsAndPassesTheDriversError) {
    FManager->ExecSQL("CREATE TABLE t (a int)");
    EXPECT_EQ(FManager->ExecSQL("INSERT INTO t VALUES (1), (2), (3)"), 3);
    EXPECT_EQ(FManager->ExecSQL("UPDATE t SET a = a + 10 WHERE a > 1"), 2);
    EXPECT_EQ(FManager->ExecSQL("DELETE FROM t WHERE a = 99"), 0);
    try {
        FManager->ExecSQL("SELEC 1");
        FAIL() << "no error";
    } catch (const EDBError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("You have an error in your SQL"))
            << error.what();
    }
    try {
        FManager->ExecSQL("DELETE FROM missing_table");
        FAIL() << "no error";
    } catch (const EDBError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Table '" + FDataBase.toStdString() + ".missing_table' doesn't exist");
    }
    // Neither failing statement changed the table, which still holds its three rows.
    EXPECT_EQ(FirstValue(*FManager, "SELECT COUNT(*) FROM t"), "3");
}

// The server's default STRICT_TRANS_TABLES would store a cut value in the
// second row of a non-transactional table; the session's STRICT_ALL_TABLES
// refuses it.
TEST_F(MySqlManager, StrictModeRefusesAValueThatDoesNotFit) {
    // MyISAM is not transactional. Without STRICT_ALL_TABLES, the first row would stay stored and
    // the second would be cut to three characters.
    FManager->ExecSQL("CREATE TABLE t (name varchar(3)) ENGINE=MyISAM");
    const auto insert = FManager->CreateQuery("INSERT INTO t VALUES ('ab'), (:name)");
    insert->ParamByName("name").SetAsString("abcd");
    // The bound-parameter path and the literal path below are each refused.
    EXPECT_THROW(insert->Execute(), EDBError);
    EXPECT_THROW(FManager->ExecSQL("INSERT INTO t VALUES ('ab'), ('名字太长')"), EDBError);
    // No three-character value was stored, so no cut value slipped in through either path.
    EXPECT_EQ(FirstValue(*FManager, "SELECT COUNT(*) FROM t WHERE CHAR_LENGTH(name) = 3"), "0");
    // The server's own modes stay on beside it.
    EXPECT_TRUE(
        FirstValue(*FManager, "SELECT @@SESSION.sql_mode").contains("NO_ENGINE_SUBSTITUTION"));
}

TEST_F(MySqlManager, BackslashEscapesStayOnWhateverTheServersMode) {
    const QString global = FirstValue(*FAdmin, "SELECT @@GLOBAL.sql_mode");
    // The server's global mode is changed only while the new manager connects, and is restored
    // before anything is checked.
    FAdmin->ExecSQL("SET GLOBAL sql_mode = 'NO_BACKSLASH_ESCAPES,ONLY_FULL_GROUP_BY'");
    const auto db = ConnectTo(FDataBase);
    FAdmin->ExecSQL(QStringLiteral("SET GLOBAL sql_mode = '%1'").arg(global));
    const QString mode = FirstValue(*db, "SELECT @@SESSION.sql_mode");
    // The manager clears NO_BACKSLASH_ESCAPES from its session but keeps the server's other modes,
    // such as ONLY_FULL_GROUP_BY.
    EXPECT_FALSE(mode.contains("NO_BACKSLASH_ESCAPES")) << mode.toStdString();
    EXPECT_TRUE(mode.contains("ONLY_FULL_GROUP_BY")) << mode.toStdString();
    // The C++ literal sends 'a\\b' to the server, which backslash escaping reads as a\b.
    EXPECT_EQ(FirstValue(*db, "SELECT 'a\\\\b'"), QStringLiteral("a\\b"));
}

// A statement probes the connection when its tick minus the last check tick, in unsigned 32-bit
// arithmetic, is at least 10000. Across the wrap, 0x0FFF minus 0xFFFFF000 is 0x1FFF = 8191, so no
// probe runs; 0x1710 gives 0x2710 = 10000, so one does.
TEST_F(MySqlManager, LivenessProbeRunsOncePerTenSecondsAcrossTheWrap) {
    // Each case: the tick of the next statement, and the last check after it.
    const struct {
        std::uint32_t tick;
        std::uint32_t lastCheck;
    } steps[] = {
        {1'000'000, 1'000'000},        // first statement: probed
        {1'009'999, 1'000'000},        // within ten seconds: not probed
        {1'010'000, 1'010'000},        // ten seconds on: probed
        {0xFFFF'F000u, 0xFFFF'F000u},  // just before the wrap
        {0x0000'0FFFu, 0xFFFF'F000u},  // 8191 ms later, across the wrap
        {0x0000'1710u, 0x0000'1710u},  // 10000 ms later
    };
    for (const auto& step : steps) {
        // The tick is set before the statement because each statement reads the clock when it
        // runs.
        FTick = step.tick;
        FManager->ExecSQL("DO 1");
        EXPECT_EQ(Manager().LastCheckTick(), step.lastCheck) << step.tick;
    }
}

// A manager reconnects by default; one that must keep its session never
// does: every statement after the loss fails, naming the connection and
// when it was found lost.
TEST_F(MySqlManager, ADroppedConnectionIsReplacedOnlyWhereTheManagerReconnects) {
    const test::MySqlServer& server = testMySqlServer();
    // Both modes run on the same manager in turn; the reconnecting pass leaves it connected for
    // the second.
    for (const bool reconnects : {true, false}) {
        SCOPED_TRACE(reconnects ? "reconnects" : "keeps its session");
        Manager().SetReconnect(reconnects);
        FManager->ExecSQL("DO 1");
        const QString before = ConnectionId();
        KillManagersConnection();

        // Within ten seconds of the last check the statement meets the dead
        // connection and fails; the manager stays usable.
        FTick += 5'000;
        // The message gives whole seconds, so the lower bound starts a second early.
        const QDateTime killed = QDateTime::currentDateTime().addSecs(-1);
        QString lost;
        try {
            FManager->ExecSQL("DO 1");
            ADD_FAILURE() << "ran on a killed session";
        } catch (const EDBError& error) {
            lost = QString::fromUtf8(error.what());
        }
        // The expected prefix names user, host, port, database and the connection id from before
        // the kill; a 19-character timestamp follows it.
        const QString which = QStringLiteral("数据库连接已断开:%1@%2:%3/%4 [连接ID %5] (")
                                  .arg(server.user, server.host)
                                  .arg(server.port)
                                  .arg(FDataBase, before);
        ASSERT_TRUE(lost.startsWith(which)) << lost.toStdString();
        const QDateTime foundLost = QDateTime::fromString(lost.mid(which.size(), 19),
                                                          QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_GE(foundLost, killed) << lost.toStdString();
        EXPECT_LE(foundLost, QDateTime::currentDateTime()) << lost.toStdString();
        // The prefix, 19 timestamp characters and two more make which.size() + 21; anything past
        // that is the driver's text.
        EXPECT_GT(lost.size(), which.size() + 21) << "the driver's text follows";

        // Later, the probe fails: a manager that reconnects does so before
        // the statement, with the same session settings; the other fails
        // each statement, still telling when the loss was found.
        FTick += 10'000;
        if (!reconnects) {
            for (int statement = 0; statement < 2; ++statement) {
                try {
                    FManager->ExecSQL("DO 1");
                    ADD_FAILURE() << "reconnected";
                } catch (const EDBError& error) {
                    // Each failure repeats the prefix and the same found-lost time as the first
                    // one.
                    EXPECT_TRUE(
                        QString::fromUtf8(error.what()).startsWith(lost.left(which.size() + 21)))
                        << error.what();
                }
            }
            // A manager that keeps its session has nothing more to check.
            continue;
        }
        // CREATE TABLE affects no rows; it succeeding at all means the probe reconnected first.
        EXPECT_EQ(FManager->ExecSQL("CREATE TABLE t (a varchar(2))"), 0);
        EXPECT_NE(ConnectionId(), before);
        // The new session gets the same strict mode and character set as the first one.
        EXPECT_TRUE(
            FirstValue(*FManager, "SELECT @@SESSION.sql_mode").contains("STRICT_ALL_TABLES"));
        EXPECT_EQ(FirstValue(*FManager, "SELECT @@character_set_connection"), "utf8mb4");

        // Dropped and asked again more than ten seconds later: no failure at
        // all, and a query prepared before the reconnect runs in the new
        // session.
        const auto held = FManager->CreateQuery("INSERT INTO t VALUES (:a)");
        held->ParamByName("a").SetAsString("x");
        held->Execute();
        KillManagersConnection();
        // More than ten seconds since the last check, so the next statement probes and reconnects
        // before it runs, and no error is seen.
        FTick += 11'000;
        EXPECT_EQ(FManager->ExecSQL("INSERT INTO t VALUES ('ab')"), 1);
        held->ParamByName("a").SetAsString("y");
        held->Execute();
        // All three values were stored: x before the kill, then ab and y in the new session.
        EXPECT_EQ(FirstValue(*FManager, "SELECT GROUP_CONCAT(a ORDER BY a) FROM t"), "ab,x,y");
    }
}

TEST_F(MySqlManager, FailedReconnectLeavesTheConnectionClosedWithTheReason) {
    // The login the manager reconnects with no longer works.
    const test::MySqlServer& server = testMySqlServer();
    // A separate login is used so it can be removed; the manager's reconnect then cannot log in.
    FAdmin->ExecSQL(QStringLiteral("CREATE USER 'olvek_gone'@'%' IDENTIFIED BY 'pw'"));
    FAdmin->ExecSQL(QStringLiteral("GRANT ALL ON `%1`.* TO 'olvek_gone'@'%'").arg(FDataBase));
    auto db = CreateDBManager("MySQL", server.host, FDataBase, "olvek_gone", "pw", server.port);
    auto& uni = dynamic_cast<TUniDBManager&>(*db);
    uni.SetTickSource([this] { return FTick; });
    db->ExecSQL("DO 1");
    FAdmin->ExecSQL(QStringLiteral("DROP USER 'olvek_gone'@'%'"));
    FAdmin->ExecSQL(QStringLiteral("KILL CONNECTION ") + FirstValue(*db, "SELECT CONNECTION_ID()"));
    // Far past ten seconds, so the check below really probes.
    FTick += 20'000;
    // The failed probe and reconnect do not throw here; they leave the manager disconnected.
    EXPECT_NO_THROW(db->CheckConnection());
    EXPECT_FALSE(db->Connected());
    for (const auto& statement : std::initializer_list<std::function<void()>>{
             [&] { db->ExecSQL("DO 1"); }, [&] { db->BeginTran(); }}) {
        try {
            statement();
            ADD_FAILURE() << "no error";
        } catch (const EDBError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains("Access denied")) << error.what();
        }
    }
}

// GetTables lists only base tables, so the view v is absent. Table and database lookups ignore
// case, and CreateDataBase returns false for a database that already exists.
TEST_F(MySqlManager, TablesAndDatabasesAreFoundIgnoringCase) {
    FManager->ExecSQL("CREATE TABLE players_1 (a int)");
    FManager->ExecSQL("CREATE VIEW v AS SELECT a FROM players_1");
    EXPECT_EQ(FManager->GetTables(), QStringList{"players_1"});
    EXPECT_TRUE(FManager->ContainTable("PLAYERS_1"));
    EXPECT_FALSE(FManager->ContainTable("players_2"));
    EXPECT_TRUE(FManager->ContainDataBase(FDataBase.toUpper()));
    EXPECT_FALSE(FManager->CreateDataBase(FDataBase));
}

// QueryValues appends to the list rather than replacing it. An empty result adds nothing, NULL
// becomes an empty string, and only the first column is used.
TEST_F(MySqlManager, QueryValuesAppendsTheFirstColumn) {
    FManager->ExecSQL("CREATE TABLE t (id int, name varchar(10))");
    QStringList values{"kept"};
    FManager->QueryValues("SELECT name FROM t", values);
    EXPECT_EQ(values, QStringList{"kept"});
    FManager->ExecSQL("INSERT INTO t VALUES (1, 'a'), (2, NULL), (3, '名')");
    FManager->QueryValues("SELECT name, id FROM t ORDER BY id", values);
    EXPECT_EQ(values, (QStringList{"kept", "a", "", "名"}));
}

TEST_F(MySqlManager, TransactionsCommitAndRollBack) {
    // InnoDB is needed because MyISAM would ignore the rollback.
    FManager->ExecSQL("CREATE TABLE t (a int) ENGINE=InnoDB");
    FManager->BeginTran();
    FManager->ExecSQL("INSERT INTO t VALUES (1)");
    FManager->RollbackTran();
    EXPECT_EQ(FirstValue(*FManager, "SELECT COUNT(*) FROM t"), "0");
    FManager->BeginTran();
    FManager->ExecSQL("INSERT INTO t VALUES (2)");
    FManager->CommitTran();
    EXPECT_EQ(FirstValue(*FManager, "SELECT SUM(a) FROM t"), "2");
}

// After an idle drop the first statement of a transaction is BeginTran: it
// probes and reconnects like any other, and the transaction is a real one.
TEST_F(MySqlManager, BeginTranReconnectsAfterTheServerDroppedTheConnection) {
    FManager->ExecSQL("CREATE TABLE t (a int) ENGINE=InnoDB");
    const QString before = ConnectionId();
    KillManagersConnection();
    // Over ten seconds, so BeginTran's probe finds the kill and reconnects first.
    FTick += 11'000;
    FManager->BeginTran();
    FManager->ExecSQL("INSERT INTO t VALUES (1)");
    FManager->RollbackTran();
    // The rollback removed the insert, so the transaction was real on the new session.
    EXPECT_EQ(FirstValue(*FManager, "SELECT COUNT(*) FROM t"), "0");
    EXPECT_NE(ConnectionId(), before);
}

// A dropped connection inside a transaction is never replaced: the server has
// rolled the transaction back, and statements on a new session would
// autocommit. Each statement fails with the driver's error, the commit too,
// and the first probe after the transaction's end reconnects.
TEST_F(MySqlManager, ALostConnectionInsideATransactionFailsItsStatementsUntilItEnds) {
    FManager->ExecSQL("CREATE TABLE t (a int) ENGINE=InnoDB");
    FManager->BeginTran();
    FManager->ExecSQL("INSERT INTO t VALUES (1)");
    KillManagersConnection();
    const auto expectLost = [this](const std::function<void()>& statement) {
        // The probe is due each time, yet inside a transaction the manager must not reconnect.
        FTick += 20'000;  // the probe is due
        try {
            statement();
            ADD_FAILURE() << "ran on another session";
        } catch (const EDBError& error) {
            EXPECT_STRNE(error.what(), "");
        }
    };
    expectLost([this] { FManager->ExecSQL("INSERT INTO t VALUES (2)"); });
    expectLost([this] { FManager->ExecSQL("INSERT INTO t VALUES (3)"); });
    // Failed statements do not end the transaction; only the commit or rollback does.
    EXPECT_TRUE(Manager().InTransaction());
    expectLost([this] { FManager->CommitTran(); });
    // The failed commit still ends the transaction, so the next due probe may reconnect.
    EXPECT_FALSE(Manager().InTransaction());
    FTick += 20'000;
    // The new session sees an empty table: the server rolled back the insert made before the kill.
    EXPECT_EQ(FirstValue(*FManager, "SELECT COUNT(*) FROM t"), "0");
}

TEST_F(MySqlManager, OpenTableReadsEveryRow) {
    FManager->ExecSQL("CREATE TABLE t (a int)");
    FManager->ExecSQL("INSERT INTO t VALUES (1), (2)");
    // Opens every row of the named table and keeps the name it was given.
    const auto table = FManager->OpenTable("t");
    EXPECT_EQ(table->RecordCount(), 2);
    EXPECT_EQ(table->TableName(), "t");
}

// information_schema's view of one column: type, nullability.
QString ColumnType(TDBManager& db, const QString& table, const QString& column) {
    // Yields text such as "varchar(30) YES", or an empty string if the column does not exist.
    return FirstValue(db, QStringLiteral("SELECT CONCAT(COLUMN_TYPE, ' ', IS_NULLABLE) FROM "
                                         "information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                         "DATABASE() AND TABLE_NAME = '%1' AND COLUMN_NAME = '%2'")
                              .arg(table, column));
}

TEST_F(MySqlManager, CreateAndUpdateRealTables) {
    // id is an auto-increment column with faIndex; CreateTable returns true only when it creates
    // the table, so the second call returns false.
    TuDBTable table("players_1");
    table.AddField("id", uftAutoInc, 0).DataProperties.Attributes = faIndex;
    table.AddField("name", uftString, 20);
    EXPECT_TRUE(FManager->CreateTable(table));
    EXPECT_FALSE(FManager->CreateTable(table));
    EXPECT_EQ(FManager->GetFields("players_1"), (QStringList{"id", "name"}));

    // Unchanged definition: nothing runs, and the auto-increment column keeps
    // its single UNIQUE index.
    EXPECT_FALSE(FManager->UpdateTable(table));
    // The table has 2 index rows after a no-op update, so the update added no index of its own.
    EXPECT_EQ(FirstValue(*FManager,
                         "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE "
                         "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'players_1'"),
              "2");

    // A NOT NULL column the definition describes as it is stays untouched;
    // the widened, re-typed and missing ones change.
    FManager->ExecSQL(
        "ALTER TABLE players_1 ADD flag tinyint(1) NOT NULL DEFAULT 0, "
        "ADD level varchar(5), ADD stamp datetime NOT NULL, ADD data mediumblob "
        "NOT NULL, ADD gold bigint NOT NULL, ADD rate float NOT NULL, "
        "ADD note longtext NOT NULL");
    // Widens name from 20 to 30 characters.
    table.Fields.GetItems(1).DataProperties.Size = 30;
    table.AddField("flag", uftBoolean, 0);
    // "LEVEL" matches the existing column level despite the case, so the column changes type to
    // int instead of being added again.
    table.AddField("LEVEL", uftInteger, 0);
    table.AddField("stamp", uftDateTime, 0);
    table.AddField("data", uftBlob, 0);
    table.AddField("gold", uftBigInt, 0);
    table.AddField("rate", uftFloat, 0);
    table.AddField("note", uftLargeString, 0);
    // Missing from the table, so this column is added.
    table.AddField("added", uftString, 8);
    // Returns true because at least one column changed.
    EXPECT_TRUE(FManager->AddOrUpdateTable(table));
    const struct {
        const char* column;
        const char* type;
    } expected[] = {
        {"name", "varchar(30) YES"}, {"flag", "tinyint(1) NO"}, {"level", "int(11) YES"},
        {"stamp", "datetime NO"},    {"data", "mediumblob NO"}, {"gold", "bigint(20) NO"},
        {"rate", "float NO"},        {"note", "longtext NO"},   {"added", "varchar(8) YES"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(ColumnType(*FManager, "players_1", e.column), e.type) << e.column;
    }
    // A second update with the same definition finds nothing to change.
    EXPECT_FALSE(FManager->UpdateTable(table));

    FManager->DropTable("players_1");
    EXPECT_FALSE(FManager->ContainTable("players_1"));
    // The table was dropped, so this call creates it again from the definition.
    FManager->UpdateTableStructIfNeed(table);
    EXPECT_TRUE(FManager->ContainTable("players_1"));
    // A definition with no name and no fields changes nothing and returns false.
    EXPECT_FALSE(FManager->AddOrUpdateTable(TuDBTable()));
}

}  // namespace
}  // namespace olvek::db
