// Runs on a primary that a replica follows, with the primary's binary log
// cache (max_binlog_cache_size) far smaller than the tables the runs copy: a
// run whose transactions outgrow it fails, and a run that succeeds must leave
// the replica equal to the primary.
#include "db/uDBEngine.h"
#include "merge/record/RenameLog.h"
#include "merge/restore/RestoreRun.h"
#include "merge/run/MergeRun.h"
#include "merge/sql/ManagerDatabase.h"
#include "tests/merge/MergeFixture.h"
#include "tests/support/TestMySql.h"

#include <QElapsedTimer>

#include <cstdio>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace olvek::merge {
namespace {

// The primary's limit during the runs: a few of the fixture's largest rows.
constexpr int kBinlogCacheBytes = 256 << 10;

std::unique_ptr<db::TDBManager> Connect(const test::MySqlServer& server) {
    return db::CreateDBManager(QStringLiteral("MySQL"), server.host, QStringLiteral("mysql"),
                               server.user, server.password, server.port);
}

QString Value(db::TDBManager& server, const QString& sql) {
    QStringList values;
    server.QueryValues(sql, values);
    return values.value(0);
}

// The merge scene (main partition 5, sub-partitions 2 and 3) with a few
// megabytes of characters, some of them large, thousands of clashing
// accounts, and sub-partition 7 on the other server, migrated by the merge.
// The rename log holds another main partition's renames too, which a restore
// keeps as they are.
class ReplicatedServerTest : public testing::Test {
protected:
    ReplicatedServerTest() : remote(test::remoteMySqlServer()) {}

    void SetUp() override {
        scene = test::BuildMergeScene(local);
        remoteDb = remote.CreateDatabase();
        sub7 = remote.AddPartition(7, remoteDb);
        AddCharacters(local, scene.mainDb, QStringLiteral("players_5"), 5, 600, 1500);
        AddCharacters(local, scene.mainDb, QStringLiteral("players_5"), 5, 3, 60000, 1000);
        AddCharacters(local, scene.mainDb, QStringLiteral("players_2"), 2, 200, 1500);
        AddCharacters(local, scene.subDb, QStringLiteral("players_3"), 3, 200, 1500);
        AddCharacters(remote, remoteDb, QStringLiteral("players_7"), 7, 200, 1500);
        // Accounts of sub-partition 3 that the main partition has too: more
        // new names than one transaction may record.
        for (const QString& database : {scene.mainDb, scene.subDb}) {
            local.Exec(database, QStringLiteral("INSERT INTO account (sAccount) SELECT "
                                                "CONCAT('shared', seq) FROM seq_1_to_8000"));
        }
        local.Exec(scene.mainDb,
                   LoadMergeRenameScript().replace(QLatin1String("%s"), kMergeRenameTable));
        local.Exec(scene.mainDb,
                   QStringLiteral("INSERT INTO merge_rename (srcServerId, targetServerId, src, "
                                  "target, type, isUUID) SELECT 8, 9, CONCAT('n', seq), "
                                  "CONCAT('S8.n', seq, REPEAT('x', 40)), 2, 0 FROM "
                                  "seq_1_to_5000"));
        primary = Connect(test::testMySqlServer());
        replica = Connect(test::replicaMySqlServer());
    }

    // `count` characters of `blobBytes` random bytes each, their ids from
    // `first` on in the partition's range.
    static void AddCharacters(test::TestPartitions& partitions, const QString& database,
                              const QString& table, int serverId, int count, int blobBytes,
                              int first = 100) {
        partitions.Exec(
            database,
            QStringLiteral("INSERT INTO %1 (playerId, serverId, sAccount, sChrName, HumItems, "
                           "BagItems) SELECT %2 * 10000000000 + %3 + seq, %2, CONCAT('r', seq), "
                           "CONCAT('r%2_', %3 + seq), RANDOM_BYTES(1000), "
                           "REPEAT(RANDOM_BYTES(1000), %4 DIV 1000) FROM seq_1_to_%5")
                .arg(table)
                .arg(serverId)
                .arg(first)
                .arg(blobBytes)
                .arg(count));
    }

    // Waits for the replica to apply all the primary wrote; returns the
    // seconds it took.
    double CatchUp() {
        const QString written = Value(*primary, QStringLiteral("SELECT @@GLOBAL.gtid_binlog_pos"));
        QElapsedTimer waited;
        waited.start();
        EXPECT_EQ(Value(*replica, QStringLiteral("SELECT MASTER_GTID_WAIT('%1', 60)").arg(written)),
                  QStringLiteral("0"))
            << Value(*replica, QStringLiteral("SELECT @@GLOBAL.gtid_slave_pos")).toStdString();
        return waited.nsecsElapsed() / 1e9;
    }

    // Every table of the partitions' databases on `server`: its name and a
    // checksum of its rows.
    QStringList Tables(db::TDBManager& server) {
        QStringList names;
        server.QueryValues(
            QStringLiteral("SELECT CONCAT('`', TABLE_SCHEMA, '`.`', TABLE_NAME, '`') FROM "
                           "information_schema.TABLES WHERE TABLE_SCHEMA IN ('%1', '%2') ORDER BY "
                           "TABLE_SCHEMA, TABLE_NAME")
                .arg(scene.mainDb, scene.subDb),
            names);
        TManagerDatabase db(server);
        QStringList tables;
        for (const QString& name : names) {
            tables << name + QLatin1Char(' ') +
                          db.SelectFirstText(QStringLiteral("CHECKSUM TABLE %1 EXTENDED").arg(name),
                                             QStringLiteral("Checksum"));
        }
        return tables;
    }

    test::TestPartitions local;
    test::TestPartitions remote;
    test::TMergeScene scene;
    QString remoteDb;
    test::TestPartition sub7;
    std::unique_ptr<db::TDBManager> primary;
    std::unique_ptr<db::TDBManager> replica;
};

// A merge (migrating sub-partition 7 beside the local ones) and the restore of
// its backup succeed with the small cache, and leave the replica as the
// primary is.
TEST_F(ReplicatedServerTest, RunsSucceedAndTheReplicaEqualsThePrimary) {
    test::TRecordingFrontEnd merger;
    merger.mainFolder = scene.mainFolder;
    merger.subFolders = {scene.sub2.folder, scene.sub3.folder, sub7.folder};
    merger.migrateSubs = true;
    test::TRecordingFrontEnd restorer;
    restorer.mainFolder = scene.mainFolder;
    const struct {
        const char* what;
        test::TRecordingFrontEnd& frontEnd;
        std::function<TRunOutcome()> run;
    } runs[] = {
        {"merge", merger, [&] { return TMergeRun(merger, merger.Request()).Run().outcome; }},
        {"restore", restorer,
         [&] {
             return TRestoreRun(
                        restorer, restorer.Request(),
                        local.BackupSuffixes(scene.mainDb, QStringLiteral("players_5")).value(0))
                 .Run();
         }},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        TRunOutcome outcome;
        {
            const test::TBinlogCacheLimit limit(*primary, kBinlogCacheBytes);
            outcome = r.run();
        }
        ASSERT_EQ(outcome, TRunOutcome::Success) << r.frontEnd.lines.join('\n').toStdString();
        std::printf("%s: the replica caught up %.2f s after the run\n", r.what, CatchUp());
        EXPECT_EQ(Tables(*replica), Tables(*primary));
    }
}

}  // namespace
}  // namespace olvek::merge
