// Sub-partitions on another database server: migrated onto the main
// partition's server and merged in one run. Their own server is only read,
// every value arrives as stored, and the run's staging database is gone
// afterwards, whatever the outcome.
#include "config/uSrvConfigure.h"
#include "merge/run/MergeRun.h"
#include "merge/run/RunGuard.h"
#include "merge/sql/Partition.h"
#include "tests/merge/MergeFixture.h"
#include "tests/merge/OwnServer.h"
#include "tests/support/TestMySql.h"

#include <gtest/gtest.h>

#include <tuple>

namespace olvek::merge {
namespace {

// Every table of `database` but the work tables a real merge leaves beside a
// sub-partition's: its definition and a checksum of its rows.
QStringList Snapshot(test::TestPartitions& server, const QString& database) {
    QStringList tables = server.Snapshot(database);
    tables.removeIf([](const QString& table) {
        return table.section(QLatin1Char(' '), 0, 0).endsWith(QLatin1String("_temp"));
    });
    return tables;
}

// Each character of `table` whose id `where` names, every column but those
// a merge may change, hex-coded: one line per character, by id.
QString Characters(test::TestPartitions& server, const QString& database, const QString& table,
                   const QString& where) {
    QStringList columns;
    for (const QString& column : server.Values(
             database, QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE "
                                      "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '%1' AND "
                                      "COLUMN_NAME NOT IN ('serverId', 'sAccount', 'sChrName') "
                                      "ORDER BY COLUMN_NAME")
                           .arg(table))) {
        columns << QStringLiteral("IFNULL(HEX(`%1`), 'NULL')").arg(column);
    }
    return server
        .Values(database, QStringLiteral("SELECT CONCAT_WS('|', %1) FROM %2 WHERE %3 ORDER BY "
                                         "playerId")
                              .arg(columns.join(','), table, where))
        .join('\n');
}

// Main partition 5 and sub-partition 2 in one database of the test server,
// sub-partition 7 on another server. Names clash across all three.
class MigrationTest : public testing::Test {
public:  // the case tables arrange through these
    explicit MigrationTest(const test::MySqlServer& remoteServer = test::remoteMySqlServer())
        : remote(remoteServer) {}

    void SetUp() override {
        mainDb = local.CreateDatabase();
        remoteDb = remote.CreateDatabase();
        main = local.AddPartition(5, mainDb);
        sub2 = local.AddPartition(2, mainDb);
        sub7 = remote.AddPartition(7, remoteDb);
        for (const char* account : {"alice", "bob"}) {
            local.AddAccount(mainDb, account);
        }
        for (const char* account : {"alice", "carol"}) {
            remote.AddAccount(remoteDb, account);
        }
        local.AddCharacter(main, 50000000001, "alice", "张三");
        local.AddCharacter(main, 50000000002, "bob", "Hero");
        local.AddCharacter(sub2, 20000000001, "bob", "Hero");
        // Names in gbk on the other server.
        remote.Exec(remoteDb,
                    "ALTER TABLE players_7 MODIFY sChrName varchar(64) CHARACTER SET gbk");
        remote.AddCharacter(sub7, 70000000001, "alice", "张三");
        remote.AddCharacter(sub7, 70000000002, "carol", "Hero");
        remote.AddCharacter(sub7, 70000000003, "carol", "法师");
        remote.AddCharacter(sub7, 9223372036854775807, "carol", "Max");
        local.AddGuild(main, 50000000001, "天下");
        local.AddGuild(sub2, 20000000001, "天下");
        remote.AddGuild(sub7, 70000000001, "天下");
        remote.AddGuild(sub7, 70000000002, "江湖");
        frontEnd.mainFolder = main.folder;
        frontEnd.subFolders = {sub2.folder, sub7.folder};
        frontEnd.migrateSubs = true;
    }

    bool StagingLeft() {
        return local.Value(mainDb,
                           "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE "
                           "SCHEMA_NAME = '" +
                               Staging() + "'") != "0";
    }
    QString Staging() { return mainDb + "_migrate_7"; }
    QString Main(const QString& sql) { return local.Value(mainDb, sql); }

    test::TestPartitions local;
    test::TestPartitions remote;
    QString mainDb;
    QString remoteDb;
    test::TestPartition main;
    test::TestPartition sub2;
    test::TestPartition sub7;
    test::TRecordingFrontEnd frontEnd;
};

TEST_F(MigrationTest, MergesASubPartitionOfAnotherServerBesideALocalOne) {
    // Values that any conversion on the way would change.
    remote.Exec(remoteDb,
                "UPDATE players_7 SET nGold = CASE playerId % 3 WHEN 0 THEN -2147483648 WHEN 1 "
                "THEN 2147483647 ELSE NULL END, dCreateDate = IF(playerId % 2 = 0, NULL, "
                "'0000-00-00 00:00:00'), sDefValue = CONCAT('''\\\\', CHAR(0), CHAR(10), '天'), "
                "HumItems = CASE playerId % 5 WHEN 1 THEN X'' WHEN 2 THEN X'00' WHEN 3 THEN "
                "REPEAT(X'00FF275C0A', 13107) ELSE REPEAT(X'5C00', 500000) END, "
                "BagItems = IF(playerId % 2 = 0, NULL, REPEAT(X'27', 65536))");
    const QStringList remoteBefore = Snapshot(remote, remoteDb);

    ASSERT_EQ(TMergeRun(frontEnd, frontEnd.Request()).Run().outcome, TRunOutcome::Success)
        << frontEnd.lines.join('\n').toStdString();

    EXPECT_EQ(Characters(local, mainDb, "players_5", "playerId DIV 10000000000 NOT IN (2, 5)"),
              Characters(remote, remoteDb, "players_7", "TRUE"));
    EXPECT_EQ(Main("SELECT GROUP_CONCAT(CONCAT(playerId, ':', sAccount, ':', sChrName) ORDER BY "
                   "playerId) FROM players_5 WHERE playerId DIV 10000000000 <> 5"),
              "20000000001:bob:S2.Hero,70000000001:alice1:S7.张三,70000000002:carol:S7.Hero,"
              "70000000003:carol:法师,9223372036854775807:carol:Max");
    EXPECT_EQ(Main("SELECT GROUP_CONCAT(name ORDER BY guildId) FROM guilds_5"),
              "S2.天下,天下,S7.天下,江湖");
    EXPECT_EQ(Main("SELECT GROUP_CONCAT(CONCAT(srcServerId, ':', type, ':', src, '>', target) "
                   "ORDER BY srcServerId, type, target) FROM merge_rename"),
              "2:2:Hero>S2.Hero,2:3:天下>S2.天下,7:1:alice>alice1,7:2:Hero>S7.Hero,"
              "7:2:张三>S7.张三,7:3:天下>S7.天下");
    EXPECT_EQ(Main("SELECT mergedServers FROM servers WHERE serverId = 5"), "2,7,");

    const QStringList lines = frontEnd.lines;
    const qsizetype started = lines.indexOf(QStringLiteral("开始迁移子分区 [7] 数据: %1-%2 -> %3")
                                                .arg(test::remoteMySqlServer().host)
                                                .arg(test::remoteMySqlServer().port)
                                                .arg(Staging()));
    ASSERT_GE(started, 0) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(started + 1, 4),
              (QStringList{"迁移数据表 players_7: 4 行", "迁移数据表 guilds_7: 2 行",
                           "迁移数据表 account: 2 行", "迁移完成"}));
    EXPECT_EQ(lines[started + 5], "开始合并数据: [7] 区 数据到 [5] 区");
    EXPECT_EQ(Snapshot(remote, remoteDb), remoteBefore);
    EXPECT_FALSE(StagingLeft());
}

// Servers are told apart by their sessions, never by what they call
// themselves (servers installed alike report the same host name, port and
// data folder): partitions of one server, one of them reached through the
// socket, share it; a partition of another server does not.
TEST_F(MigrationTest, ServersAreToldApartByTheirSessions) {
    test::PartitionSettings viaSocket = local.SettingsFor(2, mainDb);
    viaSocket.host = QStringLiteral("localhost");
    test::WritePartitionConfig(sub2.folder, viaSocket);
    TRunGuard guard({});
    TRunSessions::SetCurrent(&guard.Sessions());
    const QList<TPartition> partitions{ReadPartition(main.folder), ReadPartition(sub2.folder),
                                       ReadPartition(sub7.folder)};
    ASSERT_TRUE(guard.Connect(partitions));
    TRunSessions::SetCurrent(nullptr);
    EXPECT_EQ(guard.ServerOf(sub2.folder).identity, guard.ServerOf(main.folder).identity);
    EXPECT_NE(guard.ServerOf(sub7.folder).identity, guard.ServerOf(main.folder).identity);
    EXPECT_EQ(guard.Topology().Nodes().size(), 2u);
}

TEST_F(MigrationTest, FloatsDoublesAndTimestampsArriveExactly) {
    // The other server is in a time zone of its own (its fixture's); a
    // FLOAT's text has fewer digits than its value.
    for (auto [server, database, table] :
         {std::tuple{&local, mainDb, "players_5"}, std::tuple{&local, mainDb, "players_2"},
          std::tuple{&remote, remoteDb, "players_7"}}) {
        server->Exec(database, QStringLiteral("ALTER TABLE %1 ADD fRate float, ADD dRate double, "
                                              "ADD tSeen timestamp NULL DEFAULT NULL")
                                   .arg(table));
    }
    remote.Exec(remoteDb,
                "UPDATE players_7 SET fRate = CASE playerId % 3 WHEN 0 THEN 3.14159274e0 WHEN 1 "
                "THEN -16777217e0 ELSE 1.17549435e-38 END, dRate = CASE playerId % 3 WHEN 0 THEN "
                "0.1e0 + 0.2e0 WHEN 1 THEN 1e0 / 3 ELSE 2.2250738585072014e-308 END, tSeen = CASE "
                "playerId % 3 WHEN 0 THEN FROM_UNIXTIME(1700000000) WHEN 1 THEN FROM_UNIXTIME(1) "
                "ELSE '0000-00-00 00:00:00' END");
    // Exact on both servers: a float's value as a double, a double's
    // round-trip digits, a moment whatever the session's zone.
    const QString exact = QStringLiteral(
        "SELECT GROUP_CONCAT(CONCAT_WS('|', playerId, fRate + 0e0, dRate, UNIX_TIMESTAMP(tSeen)) "
        "ORDER BY playerId) FROM %1 WHERE playerId DIV 10000000000 NOT IN (2, 5)");

    ASSERT_EQ(TMergeRun(frontEnd, frontEnd.Request()).Run().outcome, TRunOutcome::Success)
        << frontEnd.lines.join('\n').toStdString();

    EXPECT_EQ(Main(exact.arg("players_5")), remote.Value(remoteDb, exact.arg("players_7")));
}

TEST_F(MigrationTest, AMainPartitionInAnotherTimeZoneGetsItBackAfterTheCopy) {
    // Main partition 9 on the server whose zone is not UTC, sub-partition 2
    // migrated to it: the copy works in UTC on both sides, and the main
    // connection goes on with the merge in its own zone again.
    const test::TestPartition main9 = remote.AddPartition(9, remoteDb);
    remote.AddCharacter(main9, 90000000001, "alice", "Nine");
    frontEnd.mainFolder = main9.folder;
    frontEnd.subFolders = {sub2.folder};

    ASSERT_EQ(TMergeRun(frontEnd, frontEnd.Request()).Run().outcome, TRunOutcome::Success)
        << frontEnd.lines.join('\n').toStdString();

    EXPECT_EQ(remote.Value(remoteDb,
                           "SELECT GROUP_CONCAT(playerId ORDER BY playerId) FROM "
                           "players_9"),
              "20000000001,90000000001");
}

// The check before the swap counts the sub-partition's characters in its own
// table on its server, not in the staging copy: a copy that ended short
// fails the run.
TEST_F(MigrationTest, ACharacterMissingFromTheStagingCopyFailsTheCheck) {
    const QStringList localBefore = Snapshot(local, mainDb);
    TMergeRun run(frontEnd, frontEnd.Request());
    test::CallOnceAt(run, "migrated players_7", [this] {
        local.Exec(mainDb,
                   "DELETE FROM `" + Staging() + "`.players_7 WHERE playerId = 70000000003");
    });
    EXPECT_EQ(run.Run().outcome, TRunOutcome::Failed);
    EXPECT_TRUE(frontEnd.lines.contains(
        "[异常] 校验失败,停止合区工作,删除临时数据表:角色数量不符,应为 7,实为 6"))
        << frontEnd.lines.join('\n').toStdString();
    EXPECT_EQ(Snapshot(local, mainDb), localBefore);
    EXPECT_FALSE(StagingLeft());
}

TEST_F(MigrationTest, DryRunChangesNeitherServer) {
    const QStringList localBefore = Snapshot(local, mainDb);
    const QStringList remoteBefore = Snapshot(remote, remoteDb);
    ASSERT_EQ(TMergeRun(frontEnd, frontEnd.Request(), TRunKind::DryRun).Run().outcome,
              TRunOutcome::Success)
        << frontEnd.lines.join('\n').toStdString();
    EXPECT_TRUE(frontEnd.lines.contains("迁移完成"));
    EXPECT_EQ(Snapshot(local, mainDb), localBefore);
    EXPECT_EQ(Snapshot(remote, remoteDb), remoteBefore);
    EXPECT_FALSE(StagingLeft());
}

TEST_F(MigrationTest, RefusalsChangeNothing) {
    const struct {
        const char* what;
        std::function<void(MigrationTest&)> arrange;
        // {path} for the sub-partition's configuration, {staging}, {remote} for
        // its database and {login} for its login.
        QString refusal;
    } cases[] = {
        {"the option off", [](MigrationTest& t) { t.frontEnd.migrateSubs = false; },
         "分区:{path} 与 主分区的数据库配置不一致,请首先将数据库内容迁移到同一个数据库中。"},
        {"a foreign table in the staging database",
         [](MigrationTest& t) {
             t.local.Exec(t.mainDb, "CREATE DATABASE `" + t.Staging() + "`");
             t.local.Exec(t.mainDb, "CREATE TABLE `" + t.Staging() + "`.notes (x int)");
         },
         "迁移用数据库 {staging} 已存在且含有其他数据表,请检查。"},
        // Its own login (the first on its server) reads and locks its tables
        // there: the gates try both.
        {"a sub-partition's login that may read its tables but not lock them",
         [](MigrationTest& t) {
             t.frontEnd.subFolders = {t.sub2.folder, t.remote.ReadOnlyFolder(7, t.remoteDb)};
         },
         "登录 {login} 没有数据库 {remote} 的 LOCK TABLES 权限,请先授予该权限。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(*this);
        const QStringList localBefore = Snapshot(local, mainDb);
        test::TRecordingFrontEnd run = {};
        run.mainFolder = frontEnd.mainFolder;
        run.subFolders = frontEnd.subFolders;
        run.migrateSubs = frontEnd.migrateSubs;
        EXPECT_EQ(TMergeRun(run, run.Request()).Run().outcome, TRunOutcome::Refused);
        ASSERT_EQ(run.boxes.size(), 1);
        EXPECT_EQ(run.boxes[0].text,
                  QString(c.refusal)
                      .replace("{path}", config::PartitionConfigFileName(sub7.folder))
                      .replace("{staging}", Staging())
                      .replace("{remote}", remoteDb)
                      .replace("{login}", ReadPartitionConfig(run.subFolders.back()).DBUserName()));
        EXPECT_EQ(Snapshot(local, mainDb), localBefore);
        frontEnd.migrateSubs = true;
    }
    EXPECT_EQ(local.Value(mainDb, "SELECT COUNT(*) FROM `" + Staging() + "`.notes"), "0");
    local.Exec(mainDb, "DROP DATABASE `" + Staging() + "`");
}

// The sub-partition's server on a server of the test's own, which it stops in
// the middle of the copy (started before the partitions are made on it).
struct OwnRemoteServer {
    test::TOwnServer ownServer;
};
class MigrationFaultTest : protected OwnRemoteServer, public MigrationTest {
protected:
    MigrationFaultTest() : MigrationTest(ownServer.Server()) {}
};

TEST_F(MigrationFaultTest, ASubServerLostMidCopyFailsTheRunAndChangesNothing) {
    const QStringList localBefore = Snapshot(local, mainDb);
    TMergeRun run(frontEnd, frontEnd.Request());
    run.SetStepHook([this](const QString& step) {
        if (step == QLatin1String("migrated players_7")) {
            ownServer.Kill();
        }
    });
    EXPECT_EQ(run.Run().outcome, TRunOutcome::Failed);
    EXPECT_TRUE(frontEnd.lines.join('\n').contains("[异常] 停止合区工作,删除临时数据表:"))
        << frontEnd.lines.join('\n').toStdString();
    EXPECT_EQ(Snapshot(local, mainDb), localBefore);
    EXPECT_FALSE(StagingLeft());
    ownServer.Restart();
    remote.Reconnect();
}

}  // namespace
}  // namespace olvek::merge
