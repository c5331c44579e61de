// InsertInChunks on a server that writes a binary log: a table of a composite
// key whose later rows are far larger than its first ones, copied under a
// binary log cache a fraction of its size, and under a bound on rows.
#include "db/uDBEngine.h"
#include "merge/sql/ChunkedCopy.h"
#include "merge/sql/ManagerDatabase.h"
#include "tests/merge/MergeFixture.h"
#include "tests/support/TestMySql.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

TEST(ChunkedCopyTest, CopiesEveryRowWithinTheBound) {
    test::TestPartitions fixture;
    const QString database = fixture.CreateDatabase();
    // Three regions of 100 names; names 50 to 69 of region 1 carry 40 KB
    // each, the others 20 bytes. The target orders its columns otherwise.
    fixture.Exec(database, QStringLiteral("CREATE TABLE source (region INT, name VARCHAR(20), body "
                                          "MEDIUMBLOB, PRIMARY KEY (region, name))"));
    fixture.Exec(database,
                 QStringLiteral("INSERT INTO source SELECT seq DIV 100, CONCAT('n', seq % 100), "
                                "IF(seq BETWEEN 150 AND 169, REPEAT(RANDOM_BYTES(1000), 40), "
                                "RANDOM_BYTES(20)) FROM seq_0_to_299"));
    fixture.Exec(database, QStringLiteral("CREATE TABLE target (body MEDIUMBLOB, name VARCHAR(20), "
                                          "region INT, PRIMARY KEY (region, name))"));
    const test::MySqlServer& server = test::testMySqlServer();
    const auto admin = db::CreateDBManager(QStringLiteral("MySQL"), server.host, database,
                                           server.user, server.password, server.port);
    TChunkedInsert copy = SameColumns(
        {QStringLiteral("region"), QStringLiteral("name"), QStringLiteral("body")},
        QStringLiteral("`source`"), QStringLiteral("`target`"), QStringLiteral("name <> 'n7'"));
    const struct {
        const char* what;
        qint64 binlogCache;
        qint64 rows;  // of the bound; 0: as the server gives it
        qsizetype statements;
    } cases[] = {
        // Chunks sized by the first rows are refused, and halved until
        // they are not.
        {"a binary log cache of 64 KB", 64 << 10, 0, -1},
        {"a bound of 7 rows", 1 << 30, 7, (297 + 6) / 7},
    };
    // A fresh copy finds where each chunk ended in the target instead.
    for (const auto& [c, fresh] : {std::pair{cases[0], false}, std::pair{cases[1], false},
                                   std::pair{cases[0], true}, std::pair{cases[1], true}}) {
        SCOPED_TRACE(std::string(c.what) + (fresh ? ", a fresh copy" : ""));
        copy.freshCopy = fresh;
        fixture.Exec(database, QStringLiteral("TRUNCATE target"));
        const test::TBinlogCacheLimit limit(*admin, c.binlogCache);
        const auto session = db::CreateDBManager(QStringLiteral("MySQL"), server.host, database,
                                                 server.user, server.password, server.port);
        TManagerDatabase inner(*session);
        test::TRecordingDatabase db(inner);
        TTransactionBound bound = db.TransactionBound();
        if (c.rows > 0) {
            bound.rows = c.rows;
        } else {
            EXPECT_EQ(bound.bytes, c.binlogCache / 2);
        }

        EXPECT_EQ(InsertInChunks(db, copy, bound), 297);

        EXPECT_EQ(fixture.Value(database, QStringLiteral("SELECT COUNT(*) FROM source s JOIN "
                                                         "target t USING (region, name) WHERE "
                                                         "s.body = t.body AND s.name <> 'n7'")),
                  QStringLiteral("297"));
        EXPECT_EQ(fixture.Value(database, QStringLiteral("SELECT COUNT(*) FROM target")),
                  QStringLiteral("297"));
        if (c.statements >= 0) {
            EXPECT_EQ(db.StartingWith(QStringLiteral("INSERT INTO")).size(), c.statements);
        }
    }
}

}  // namespace
}  // namespace olvek::merge
