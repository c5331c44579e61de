// InsertInChunks on a server that writes a binary log: a table of a composite
// key whose later rows are far larger than its first ones, copied under a
// binary log cache a fraction of its size, and under a bound on rows; and
// keys of every kind of column, each chunk on a session of its own.
#include "db/uDBEngine.h"
#include "merge/sql/ChunkedCopy.h"
#include "merge/sql/ManagerDatabase.h"
#include "tests/merge/MergeFixture.h"
#include "tests/support/TestMySql.h"

#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

// A copy's connection whose session is replaced before every chunk but the
// first, as a reconnect would replace it: nothing a session holds (user
// variables) lasts from one chunk to the next.
class TNewSessionPerChunk : public TMergeDatabase {
public:
    explicit TNewSessionPerChunk(const test::PartitionSettings& login)
        : login_(login),
          session_(db::CreateDBManager(QStringLiteral("MySQL"), login.host, login.database,
                                       login.user, login.password, login.port)),
          inner_(*session_) {}

    int newSessions = 0;

    qint64 ExecSQL(const QString& sql) override {
        if (sql.startsWith(QLatin1String("INSERT INTO")) && chunks_++ > 0) {
            session_->Connect(QStringLiteral("MySQL"), login_.host, login_.database, login_.user,
                              login_.password, login_.port);
            ++newSessions;
        }
        return inner_.ExecSQL(sql);
    }
    void ForEachRow(const QString& sql, const QStringList& fields,
                    const RowVisitor& visit) override {
        inner_.ForEachRow(sql, fields, visit);
    }
    void ExecForServer(const QString& sql, int serverId, const QString& valueName,
                       const QString& text) override {
        inner_.ExecForServer(sql, serverId, valueName, text);
    }
    void ExecForServer(const QString& sql, int serverId, const QString& valueName,
                       const QDateTime& when) override {
        inner_.ExecForServer(sql, serverId, valueName, when);
    }

private:
    const test::PartitionSettings login_;
    std::unique_ptr<db::TDBManager> session_;
    TManagerDatabase inner_;
    int chunks_ = 0;
};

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

// Where a chunk ended is kept in the program and written into the next
// chunk's statement as literals that compare with each key column as the
// server orders it: a text by its collation (not its bytes), an ENUM by its
// members' order, a FLOAT and a DOUBLE by every digit.
TEST(ChunkedCopyTest, EachChunkGoesOnWhereTheLastEndedWhateverTheKeysTypes) {
    test::TestPartitions fixture;
    const QString database = fixture.CreateDatabase();
    const test::PartitionSettings login = fixture.SettingsFor(1, database);
    const struct {
        const char* what;
        const char* columns;  // the key's; the table has a column `n` beside them
        const char* key;
        const char* values;  // of `columns`, from `seq`, 0 to 23
    } cases[] = {
        {"texts that sort otherwise as bytes",
         "t VARCHAR(10) COLLATE utf8mb4_general_ci, g VARCHAR(10) CHARACTER SET gbk", "t, g",
         "CONCAT(ELT(1 + seq % 4, 'a', 'B', 'c', 'D'), seq DIV 12), "
         "ELT(1 + seq DIV 4 % 3, '张', '李', '王')"},
        {"bytes and numbers", "b VARBINARY(4), d DECIMAL(30,20), u BIGINT UNSIGNED", "b, d, u",
         "IF(seq % 2, X'00', X'FF00'), seq % 3 / 7, 18446744073709551615 - seq"},
        {"floats and doubles", "f FLOAT, r DOUBLE, i INT", "f, r, i",
         "seq % 3 / 7, seq % 4 / 3e0, seq"},
        {"members, bits, dates and times",
         "e ENUM('z', 'y', 'x'), w BIT(4), a DATETIME(6), m TIME(3)", "e, w, a, m",
         "ELT(1 + seq % 3, 'x', 'y', 'z'), seq % 2, '2024-01-01' + INTERVAL seq % 5 * 1001 "
         "MICROSECOND, SEC_TO_TIME(seq / 1000)"},
    };
    for (const auto& c : cases) {
        for (const bool fresh : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (fresh ? ", a fresh copy" : ""));
            for (const char* table : {"source", "target"}) {
                fixture.Exec(database, QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
            }
            fixture.Exec(database, QStringLiteral("CREATE TABLE source (%1, n INT, PRIMARY KEY "
                                                  "(%2))")
                                       .arg(c.columns, c.key));
            fixture.Exec(database, QStringLiteral("INSERT INTO source SELECT %1, seq FROM "
                                                  "seq_0_to_23")
                                       .arg(c.values));
            fixture.Exec(database, QStringLiteral("CREATE TABLE target LIKE source"));
            const QStringList columns =
                fixture.Values(database, QStringLiteral("SELECT COLUMN_NAME FROM "
                                                        "information_schema.COLUMNS WHERE "
                                                        "TABLE_SCHEMA = DATABASE() AND "
                                                        "TABLE_NAME = 'source'"));
            TChunkedInsert copy = SameColumns(columns, QStringLiteral("`source`"),
                                              QStringLiteral("`target`"), QStringLiteral("n <> 7"));
            copy.freshCopy = fresh;
            TNewSessionPerChunk db(login);

            EXPECT_EQ(InsertInChunks(db, copy, TTransactionBound{1 << 30, 5}), 23);

            EXPECT_EQ(db.newSessions, 4);
            EXPECT_EQ(fixture.Value(database, QStringLiteral("SELECT COUNT(*) FROM source "
                                                             "NATURAL JOIN target")),
                      QStringLiteral("23"));
            EXPECT_EQ(fixture.Value(database, QStringLiteral("SELECT COUNT(*) FROM target")),
                      QStringLiteral("23"));
        }
    }
}

}  // namespace
}  // namespace olvek::merge
