// The fills of the second connection: in the order asked, each one's rows
// taken by its table, and a failure raised where it or a later table is
// taken, the fills after it never run. A key build with a read-ahead beside
// it ends with the keys built, or raises what failed, on either side.
#include "merge/names/WorkFills.h"
#include "merge/sql/ManagerDatabase.h"
#include "tests/merge/MergeFixture.h"
#include "tests/support/TestMySql.h"

#include <QThread>

#include <stdexcept>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

// Each test gets a new database holding an empty table t with one INT column, so row counts start
// at zero.
class WorkFillsTest : public testing::Test {
protected:
    void SetUp() override {
        database = fixture.CreateDatabase();
        fixture.Exec(database, QStringLiteral("CREATE TABLE `%1`.t (n INT)").arg(database));
    }
    // Returns a factory that opens a fresh connection to the test server on this test's database.
    // The database name is captured by copy, so the factory does not refer back to the fixture.
    TWorkFills::Connect Connect() const {
        return [database = database] {
            const test::MySqlServer& server = test::testMySqlServer();
            return db::CreateDBManager(QStringLiteral("MySQL"), server.host, database, server.user,
                                       server.password, server.port);
        };
    }
    // A fill inserts the given value list into t. With "(1),(2)", its Take yields 2, the number of
    // rows it wrote.
    static TWorkFills::Fill Insert(const char* values) {
        return [values](TMergeDatabase& db) {
            return db.ExecSQL(QStringLiteral("INSERT INTO t VALUES ") + QLatin1String(values));
        };
    }
    QString Rows() { return fixture.Value(database, QStringLiteral("SELECT COUNT(*) FROM t")); }
    // Returns the index names of `table` in alphabetical order, joined by commas. STATISTICS has
    // one row per indexed column, and every key here has a single column, so each name appears
    // once.
    QString Keys(const char* table) {
        return fixture.Value(database,
                             QStringLiteral("SELECT GROUP_CONCAT(INDEX_NAME ORDER BY "
                                            "INDEX_NAME) FROM information_schema.STATISTICS "
                                            "WHERE TABLE_SCHEMA = '%1' AND TABLE_NAME = '%2'")
                                 .arg(database, QLatin1String(table)));
    }

    test::TestPartitions fixture;
    QString database;
};

// Fill b fails on a missing table. Take of c also raises because a failure stops every later fill,
// and Finish raises it again. A name that was never added gives an empty result. The final count
// of 2 shows that c never ran.
TEST_F(WorkFillsTest, TakesEachFillsRowsAndAFailureStopsTheRest) {
    TWorkFills fills(Connect());
    fills.Add(QStringLiteral("a"), Insert("(1),(2)"));
    fills.Add(QStringLiteral("b"), [](TMergeDatabase& db) {
        return db.ExecSQL(QStringLiteral("INSERT INTO missing VALUES (1)"));
    });
    fills.Add(QStringLiteral("c"), Insert("(3)"));
    EXPECT_EQ(fills.Take(QStringLiteral("a")), 2);
    EXPECT_THROW(fills.Take(QStringLiteral("b")), std::exception);
    EXPECT_THROW(fills.Take(QStringLiteral("c")), std::exception);
    EXPECT_THROW(fills.Finish(), std::exception);
    EXPECT_FALSE(fills.Take(QStringLiteral("never asked")).has_value());
    EXPECT_EQ(Rows(), QStringLiteral("2"));
}

// When the factory throws, each Take and Finish raises that same runtime_error type.
TEST_F(WorkFillsTest, AConnectionThatFailsFailsEveryFill) {
    TWorkFills fills(
        []() -> std::unique_ptr<db::TDBManager> { throw std::runtime_error("no server"); });
    fills.Add(QStringLiteral("a"), Insert("(1)"));
    EXPECT_THROW(fills.Take(QStringLiteral("a")), std::runtime_error);
    EXPECT_THROW(fills.Finish(), std::runtime_error);
}

// The slow fill writes one row after sleeping half a second. The 100 ms wait lets it start before
// the scope ends; the destructor then waits for it and skips "after", so the count is 1, not 2.
TEST_F(WorkFillsTest, EndingLetsTheFillUnderWayEndAndSkipsTheRest) {
    {
        TWorkFills fills(Connect());
        fills.Add(QStringLiteral("slow"), [](TMergeDatabase& db) {
            return db.ExecSQL(QStringLiteral("INSERT INTO t SELECT SLEEP(0.5)"));
        });
        fills.Add(QStringLiteral("after"), Insert("(1)"));
        QThread::msleep(100);
    }
    EXPECT_EQ(Rows(), QStringLiteral("1"));
}

// Keys are recorded from model and dropped from work, and work is filled with 20000 rows from
// MariaDB's sequence table. The build then runs beside a reader that has its own connection.
TEST_F(WorkFillsTest, KeysAreBuiltWithAReadAheadBesideOrTheFailureIsRaised) {
    fixture.Exec(database, QStringLiteral("CREATE TABLE `%1`.model (id INT PRIMARY KEY, n INT, "
                                          "m INT, KEY kn (n), KEY km (m))")
                               .arg(database));
    fixture.Exec(database, QStringLiteral("CREATE TABLE `%1`.work LIKE `%1`.model").arg(database));
    const auto manager = Connect()();
    TManagerDatabase db(*manager);
    const TDeferredKeys keys = TDeferredKeys::Of(db, QStringLiteral("model"));
    keys.Drop(db, QStringLiteral("work"));
    db.ExecSQL(QStringLiteral("INSERT INTO work SELECT seq, seq, seq FROM seq_1_to_20000"));
    {
        TWorkFills reader(Connect());
        AddKeysReadingAhead(db, keys, QStringLiteral("work"), reader);
    }
    EXPECT_EQ(Keys("work"), QStringLiteral("km,kn,PRIMARY"));

    // A build that fails ends the read-ahead waiting for it.
    keys.Drop(db, QStringLiteral("work"));
    // Without column m, key km can no longer be built, so the build raises, and only PRIMARY is
    // expected on work afterwards.
    db.ExecSQL(QStringLiteral("ALTER TABLE work DROP COLUMN m"));
    {
        TWorkFills reader(Connect());
        EXPECT_THROW(AddKeysReadingAhead(db, keys, QStringLiteral("work"), reader), std::exception);
    }
    EXPECT_EQ(Keys("work"), QStringLiteral("PRIMARY"));

    // A read-ahead that fails fails the build's caller, keys built or not.
    db.ExecSQL(QStringLiteral("ALTER TABLE work ADD COLUMN m INT"));
    // A reader whose factory throws makes AddKeysReadingAhead raise runtime_error, even though the
    // table being keyed is valid.
    TWorkFills broken(
        []() -> std::unique_ptr<db::TDBManager> { throw std::runtime_error("no server"); });
    EXPECT_THROW(AddKeysReadingAhead(db, keys, QStringLiteral("work"), broken), std::runtime_error);
}

}  // namespace
}  // namespace olvek::merge
