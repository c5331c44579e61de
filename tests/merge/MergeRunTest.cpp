// Whole merge runs against the throwaway MariaDB: main partition 5 with two
// sub-partitions, 2 in the main database and 3 in a database of its own.
#include "merge/run/MergeRun.h"
#include "tests/merge/MergeFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace olvek::merge {
namespace {

using test::TestPartitions;
using test::TRecordingFrontEnd;

// Each test gets fresh partitions and a fresh scene in SetUp, and the front end requests a merge
// of main 5 with both subs unless the test changes its folders.
class MergeRunTest : public testing::Test {
protected:
    void SetUp() override {
        scene = test::BuildMergeScene(fixture);
        mainDb = scene.mainDb;
        subDb = scene.subDb;
        frontEnd.mainFolder = scene.mainFolder;
        frontEnd.subFolders = scene.subFolders;
    }

    // The `%1` in `sql` becomes the main database's name, and the query runs on the main database.
    QStringList Column(const QString& sql) { return fixture.Values(mainDb, sql.arg(mainDb)); }

    // A sub-partition whose configuration names a database the server lacks.
    QString NoSuchDatabasePartition() {
        // The folder ends in a slash and its configuration is for server 2, but names a database
        // the server does not have, so the connection test fails on it.
        const QString folder = fixture.FolderPath(QStringLiteral("nodb")) + QLatin1Char('/');
        test::WritePartitionConfig(folder,
                                   fixture.SettingsFor(2, QStringLiteral("olvek_no_such_db")));
        return folder;
    }

    // Each call builds a new run from the front end's current fields, so changing them between
    // calls changes the next request. The recorded lists keep growing unless a test clears them.
    TRunOutcome Run() { return TMergeRun(frontEnd, frontEnd.Request()).Run().outcome; }

    test::TestPartitions fixture;
    TRecordingFrontEnd frontEnd;
    test::TMergeScene scene;
    QString mainDb;
    QString subDb;
};

// Expected renames, traced from the scene. Sub 2's 张三 and O'Neil\x get the S2. prefix. Its Hero
// cannot become S2.Hero, which main's bob1 already holds, so it takes the generated name read back
// from merge_rename. Sub 3's 张三 becomes S3.张三, and its accounts alice and bob become alice1 and
// bob2.
TEST_F(MergeRunTest, MergesTwoSubPartitions) {
    ASSERT_EQ(Run(), TRunOutcome::Success);
    ASSERT_EQ(frontEnd.boxes.size(), 1);
    EXPECT_EQ(frontEnd.boxes[0].text, QStringLiteral("合区成功完成"));
    EXPECT_EQ(frontEnd.boxes[0].caption, QStringLiteral("成功"));
    // The start button is disabled when the run begins and enabled again when it ends.
    EXPECT_EQ(frontEnd.startEnabled, (QList<bool>{false, true}));

    EXPECT_EQ(Column(QStringLiteral("SELECT CONCAT(playerId, ' ', serverId, ' ', sAccount, ' ', "
                                    "sChrName) FROM `%1`.players_5 ORDER BY playerId")),
              (QStringList{QStringLiteral("20000000001 5 alice S2.张三"),
                           QStringLiteral("20000000002 5 erin ") +
                               Column(QStringLiteral(
                                   "SELECT target FROM `%1`.merge_rename WHERE src = 'Hero'"))[0],
                           QStringLiteral("20000000003 5 erin S2.O'Neil\\x"),
                           QStringLiteral("30000000001 5 alice1 Knight"),
                           QStringLiteral("30000000002 5 bob2 S3.张三"),
                           QStringLiteral("30000000003 5 carol Mage"),
                           QStringLiteral("50000000001 5 alice 张三"),
                           QStringLiteral("50000000002 5 bob O'Neil\\x"),
                           QStringLiteral("50000000003 5 bob1 S2.Hero"),
                           QStringLiteral("50000000004 5 alice Hero")}));
    // In the expected rows, type 1 holds the accounts, type 2 the characters and type 3 the
    // guilds, and only Hero is flagged as a UUID name. BINARY makes the ordering byte-wise instead
    // of collation-dependent.
    EXPECT_EQ(
        Column(QStringLiteral("SELECT CONCAT(srcServerId, ' ', targetServerId, ' ', src, ' ', "
                              "type, ' ', isUUID) FROM `%1`.merge_rename "
                              "ORDER BY srcServerId, type, BINARY src")),
        (QStringList{QStringLiteral("2 5 Hero 2 1"), QStringLiteral("2 5 O'Neil\\x 2 0"),
                     QStringLiteral("2 5 张三 2 0"), QStringLiteral("2 5 天下 3 0"),
                     QStringLiteral("3 5 alice 1 0"), QStringLiteral("3 5 bob 1 0"),
                     QStringLiteral("3 5 张三 2 0"), QStringLiteral("3 5 Alliance 3 0")}));
    // Sub 2's 天下 and sub 3's Alliance take their server prefix, while 江湖, unique to sub 3, arrives
    // unchanged.
    EXPECT_EQ(Column(QStringLiteral("SELECT CONCAT(guildId, ' ', serverId, ' ', name) FROM "
                                    "`%1`.guilds_5 ORDER BY guildId")),
              (QStringList{
                  QStringLiteral("20000000001 5 S2.天下"),
                  QStringLiteral("30000000001 5 S3.Alliance"), QStringLiteral("30000000002 5 江湖"),
                  QStringLiteral("50000000001 5 天下"), QStringLiteral("50000000002 5 Alliance")}));
    // mergedServers gains the subs in request order, and the trailing 1 is the comparison
    // confirming the merge time is within 600 seconds of now.
    EXPECT_EQ(
        // The merge time is the run's (a day's test would fail across midnight).
        Column(QStringLiteral("SELECT CONCAT(mergedServers, ' ', "
                              "ABS(TIMESTAMPDIFF(SECOND, mergeTime, NOW())) < 600) "
                              "FROM `%1`.servers WHERE serverId = 5")),
        QStringList{QStringLiteral("5,2,3, 1")});

    // Backups of the four live tables under one suffix, no work tables left
    // in main; the sub-partitions' work tables stay in their databases.
    const QStringList suffixes = fixture.BackupSuffixes(mainDb, QStringLiteral("players_5"));
    // One backup suffix means every backup from this run shares a single suffix.
    ASSERT_EQ(suffixes.size(), 1);
    const QString backup = QStringLiteral("_bak_") + suffixes[0];
    const QStringList mainTables = fixture.Tables(mainDb);
    for (const QString& table : {QStringLiteral("players_5"), QStringLiteral("guilds_5"),
                                 QStringLiteral("merge_rename"), QStringLiteral("servers")}) {
        EXPECT_TRUE(mainTables.contains(table + backup)) << table.toStdString();
    }
    // These are the main partition's own work tables, and none may outlive a successful run.
    for (const QString& table :
         {QStringLiteral("players_5_temp"), QStringLiteral("guilds_5_temp"),
          QStringLiteral("servers_temp"), QStringLiteral("merge_rename_temp")}) {
        EXPECT_FALSE(mainTables.contains(table)) << table.toStdString();
    }
    // Sub 2 lives in the main database, so its work table appears among the main database's
    // tables; sub 3's appear only in its own database.
    EXPECT_TRUE(mainTables.contains(QStringLiteral("players_2_temp")));
    EXPECT_TRUE(fixture.Tables(subDb).contains(QStringLiteral("guilds_3_temp")));
    // The backup holds players_5 as it was before the merge: main's 4 characters.
    EXPECT_EQ(
        fixture.Value(mainDb,
                      QStringLiteral("SELECT COUNT(*) FROM `%1`.players_5%2").arg(mainDb, backup)),
        QStringLiteral("4"));
    // The report follows the run's last line.
    EXPECT_EQ(
        frontEnd.lines.mid(frontEnd.lines.size() - 4),
        (QStringList{QStringLiteral("合并完成"),
                     QStringLiteral("合并报告: [2] 区 复制角色 3 个, 删除选项排除 0 个, 改名 "
                                    "账号 0 个 角色 3 个 行会 1 个, UUID名称 1 个"),
                     QStringLiteral("合并报告: [3] 区 复制角色 3 个, 删除选项排除 0 个, 改名 "
                                    "账号 2 个 角色 1 个 行会 1 个, UUID名称 0 个"),
                     QStringLiteral("合并报告: 主分区 [5] 区 角色 4 -> 10 个, 行会 2 -> 5 个")}));
}

// The first run merges only sub 2 and the second only sub 3, so each leaves its own backup of the
// main partition.
TEST_F(MergeRunTest, SecondRunSameDayKeepsTheFirstRunsBackups) {
    frontEnd.subFolders = {frontEnd.subFolders[0]};
    ASSERT_EQ(Run(), TRunOutcome::Success);
    const QStringList afterFirst = fixture.BackupSuffixes(mainDb, QStringLiteral("players_5"));
    ASSERT_EQ(afterFirst.size(), 1);
    // Only the boxes are cleared; the logged lines accumulate across both runs, which the
    // assertions below do not read.
    frontEnd.subFolders = {scene.sub3.folder};
    frontEnd.boxes.clear();
    ASSERT_EQ(Run(), TRunOutcome::Success);
    QStringList madeBySecond = fixture.BackupSuffixes(mainDb, QStringLiteral("players_5"));
    // Removing the first run's suffix leaves only the suffixes the second run created.
    madeBySecond.removeOne(afterFirst[0]);
    ASSERT_EQ(madeBySecond.size(), 1);
    const QString first = afterFirst[0];
    const QString second = madeBySecond[0];
    // The second run takes the first free suffix of its day: "_2" after the
    // first run's, or the new day's own when midnight fell between the runs.
    EXPECT_EQ(second, second.startsWith(first) ? first + QStringLiteral("_2") : second.left(10));
    // The first run's backups hold the main partition as it was before both
    // runs; the second run's as the second run found it.
    struct Backup {
        QString suffix;
        const char* characters;
        const char* merged;
    };
    // The first backup holds main's 4 characters and "5,". The second holds 4 + 3 from sub 2 = 7
    // characters and "5,2,".
    for (const Backup& backup : {Backup{QStringLiteral("_bak_") + first, "4", "5,"},
                                 Backup{QStringLiteral("_bak_") + second, "7", "5,2,"}}) {
        SCOPED_TRACE(backup.suffix.toStdString());
        EXPECT_EQ(
            fixture.Value(
                mainDb,
                QStringLiteral("SELECT COUNT(*) FROM `%1`.players_5%2").arg(mainDb, backup.suffix)),
            QLatin1String(backup.characters));
        EXPECT_EQ(fixture.Value(
                      mainDb,
                      QStringLiteral("SELECT mergedServers FROM `%1`.servers%2 WHERE serverId = 5")
                          .arg(mainDb, backup.suffix)),
                  QLatin1String(backup.merged));
    }
    // Both runs together give the same list as one run merging both subs.
    EXPECT_EQ(Column(QStringLiteral("SELECT mergedServers FROM `%1`.servers WHERE serverId = 5")),
              QStringList{QStringLiteral("5,2,3,")});
}

// Moving sub 3's carol onto id 50000000001 collides with main's alice, so copying sub 3 fails with
// a duplicate key after sub 2 has already been copied.
TEST_F(MergeRunTest, LoopFailureLeavesLiveTablesAndDropsWorkTables) {
    // The second sub-partition holds a character id the main partition has.
    fixture.Exec(mainDb,
                 QStringLiteral("UPDATE `%1`.players_3 SET playerId = 50000000001 WHERE playerId = "
                                "30000000003")
                     .arg(subDb));
    // This snapshot of the live table, and the table list that follows, are compared after the
    // failure.
    const QStringList playersBefore =
        Column(QStringLiteral("SELECT sChrName FROM `%1`.players_5 ORDER BY playerId"));
    const QStringList tablesBefore = fixture.Tables(mainDb);

    ASSERT_EQ(Run(), TRunOutcome::Failed);
    ASSERT_EQ(frontEnd.boxes.size(), 1);
    EXPECT_EQ(frontEnd.boxes[0].text, QStringLiteral("合区失败,请将错误日志反馈给技术人员。"));
    EXPECT_EQ(frontEnd.boxes[0].icon, TMessageIcon::Error);
    EXPECT_TRUE(std::any_of(frontEnd.lines.begin(), frontEnd.lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("[异常] 停止合区工作,删除临时数据表:")) &&
               line.contains(QStringLiteral("Duplicate entry"));
    }));
    // Even after a failure, the last start-button change enables it again.
    EXPECT_EQ(frontEnd.startEnabled.back(), true);

    EXPECT_EQ(Column(QStringLiteral("SELECT sChrName FROM `%1`.players_5 ORDER BY playerId")),
              playersBefore);
    // The merged-servers list is still the scene's "5,", so the failed run recorded no merge.
    EXPECT_EQ(Column(QStringLiteral("SELECT mergedServers FROM `%1`.servers WHERE serverId = 5")),
              QStringList{QStringLiteral("5,")});
    // The rename log this first run ever made is gone with its work tables.
    QStringList tablesAfter = fixture.Tables(mainDb);
    // Sub 2's work tables sit in the main database and are expected to remain; sub 3's are in the
    // sub database and are not listed here.
    tablesAfter.removeAll(QStringLiteral("players_2_temp"));  // sub 2's work tables stay
    tablesAfter.removeAll(QStringLiteral("guilds_2_temp"));
    EXPECT_EQ(tablesAfter, tablesBefore);

    // A run after the failure starts clean and succeeds once the clash is gone.
    fixture.Exec(mainDb,
                 QStringLiteral("UPDATE `%1`.players_3 SET playerId = 30000000003 WHERE playerId = "
                                "50000000001")
                     .arg(subDb));
    // The failure's box is cleared so the retry's outcome is judged on its own.
    frontEnd.boxes.clear();
    EXPECT_EQ(Run(), TRunOutcome::Success);
    // 10 = main's 4 + 3 from each sub.
    EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM `%1`.players_5")),
              QStringList{QStringLiteral("10")});
}

// The options ticked, with the bounds level 55, rebirth level 1 and 30 days.
TDeleteOptions Ticked(bool belowLevel, bool idle, bool flagged) {
    // Fields left out of the designated initializer keep their defaults from TDeleteOptions.
    return {.delBelowLevel = belowLevel,
            .level = 55,
            .relevel = 1,
            .delIdle = idle,
            .loginDays = 30,
            .delFlagged = flagged};
}

// The delete options against the rows themselves: a character is left out
// only when every ticked option names it, and a NULL names none. Main
// partition 5 alone: 5000000000N, N = 1 to 4, of levels 60, 50, 10, 10,
// rebirth level 0, unflagged and updated now, unless a case arranges
// otherwise.
TEST_F(MergeRunTest, DeleteOptionsLeaveOutOnlyWhatEveryTickedOptionNames) {
    // 100 days is well past the 30-day bound that Ticked sets.
    const QString idle = QStringLiteral("dUpdateDate = NOW() - INTERVAL 100 DAY");
    const QString flagged = QStringLiteral("boDeleted = 1");
    struct Case {
        const char* what;
        TDeleteOptions options;
        std::map<int, QString> arrange;  // N: the assignments to its row
        QList<int> kept;
    };
    // Trace of the first case: N = 2 has level 50, below 55, with rebirth level 0, so it is left
    // out. N = 3 has level 10 but rebirth level 1, which reaches the bound. N = 4's NULL level
    // names nothing. N = 1 has level 60. So 1, 3 and 4 stay. In "below level and flagged", only N
    // = 3 is both flagged and below 55.
    const Case cases[] = {
        {"below level: a NULL level and a rebirth level at the bound stay",
         Ticked(true, false, false),
         {{3, QStringLiteral("btReLevel = 1")}, {4, QStringLiteral("nLevel = NULL")}},
         {1, 3, 4}},
        {"flagged: a NULL flag stays, and being selected counts for nothing",
         Ticked(false, false, true),
         {{3, flagged}, {4, QStringLiteral("boDeleted = NULL, boSelected = 1")}},
         {1, 2, 4}},
        {"idle: a NULL update date stays",
         Ticked(false, true, false),
         {{2, idle}, {4, QStringLiteral("dUpdateDate = NULL")}},
         {1, 3, 4}},
        {"below level and flagged",
         Ticked(true, false, true),
         {{1, flagged}, {3, flagged}},
         {1, 2, 4}},
        {"below level and idle", Ticked(true, true, false), {{1, idle}, {3, idle}}, {1, 2, 4}},
        {"idle and flagged",
         Ticked(false, true, true),
         {{2, idle + ", " + flagged}, {3, flagged}, {4, idle}},
         {1, 3, 4}},
        {"all three",
         Ticked(true, true, true),
         {{1, idle + ", " + flagged}, {2, flagged}, {3, idle + ", " + flagged}, {4, idle}},
         {1, 2, 4}},
    };
    // Each case builds its own partitions and scene so its arrangements cannot leak into the next
    // case. The runner has no sub folders, so only main partition 5 is merged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPartitions partitions;
        const test::TMergeScene own = test::BuildMergeScene(partitions);
        // The row's id is 5000000000 followed by N, giving 50000000001 to 50000000004.
        for (const auto& [n, assignments] : c.arrange) {
            partitions.Exec(own.mainDb,
                            QStringLiteral("UPDATE players_5 SET %1 WHERE playerId = 5000000000%2")
                                .arg(assignments)
                                .arg(n));
        }
        TRecordingFrontEnd runner;
        runner.mainFolder = own.mainFolder;
        runner.options = c.options;
        // An ASSERT inside the loop stops the whole test at the first case whose run does not
        // succeed.
        ASSERT_EQ(TMergeRun(runner, runner.Request()).Run().outcome, TRunOutcome::Success);
        QStringList kept;
        for (const int n : c.kept) {
            kept << QStringLiteral("5000000000%1").arg(n);
        }
        EXPECT_EQ(partitions.Values(own.mainDb,
                                    QStringLiteral("SELECT playerId FROM players_5 ORDER BY 1")),
                  kept);
    }
}

// The list names both subs, but the refusal names only [2], the first sub in the request. The
// message appears in the warning box and as the last log line, and no work table is created.
TEST_F(MergeRunTest, GuardRefusesAnAlreadyMergedSubPartition) {
    fixture.Exec(mainDb,
                 QStringLiteral("UPDATE `%1`.servers SET mergedServers = '2,3,' WHERE serverId = 5")
                     .arg(mainDb));
    EXPECT_EQ(Run(), TRunOutcome::Refused);
    ASSERT_EQ(frontEnd.boxes.size(), 1);
    const QString message =
        QStringLiteral("主分区 servers.mergedServers 显示已经合并过[2]区数据了, 禁止重复合区。");
    EXPECT_EQ(frontEnd.boxes[0].text, message);
    EXPECT_EQ(frontEnd.boxes[0].icon, TMessageIcon::Warning);
    EXPECT_EQ(frontEnd.lines.back(), message);
    EXPECT_FALSE(fixture.Tables(mainDb).contains(QStringLiteral("players_5_temp")));
}

// The list names merged servers; anything else in it stops the run too.
TEST_F(MergeRunTest, GuardReadsTheMergedServersList) {
    // The cases show that NULL, an empty list, bare commas and spaces after commas all pass. A
    // non-number or a repeated id is refused. '7,3' still counts 3 as merged without a trailing
    // comma.
    struct Case {
        const char* merged;  // SQL literal
        QString refusal;     // empty: the run goes on
    };
    for (const Case& c : {
             Case{"NULL", {}},
             Case{"''", {}},
             Case{"',,,'", {}},
             Case{"'7, 8,'", {}},
             Case{"'7,x,'", QStringLiteral("servers.mergedServers 中有无法识别的服务器ID: x")},
             Case{"'7,7,'", QStringLiteral("servers.mergedServers 中有重复的服务器ID: 7")},
             Case{"'7,3'", QStringLiteral("主分区 servers.mergedServers 显示已经合并过[3]区数据了, "
                                          "禁止重复合区。")},
         }) {
        SCOPED_TRACE(c.merged);
        fixture.Exec(mainDb,
                     QStringLiteral("UPDATE `%1`.servers SET mergedServers = %2 WHERE serverId = 5")
                         .arg(mainDb, QLatin1String(c.merged)));
        // Only the guard runs, with no merge, so the cases can share one scene; each UPDATE
        // replaces the previous case's value.
        EXPECT_EQ(test::GuardRefusal(frontEnd.Request()), c.refusal);
    }
}

// The first sub's database does not exist, so the run is refused without a message box. The last
// three log lines are the connection-test heading, a failure naming that folder, and the closing
// failure line.
TEST_F(MergeRunTest, ConnectionTestStopsAtTheFirstFailingPartition) {
    frontEnd.subFolders = {NoSuchDatabasePartition(), frontEnd.subFolders[1]};
    EXPECT_EQ(Run(), TRunOutcome::Refused);
    EXPECT_TRUE(frontEnd.boxes.isEmpty());
    ASSERT_GE(frontEnd.lines.size(), 5);
    const qsizetype n = frontEnd.lines.size();
    EXPECT_TRUE(frontEnd.lines[n - 3].startsWith(QStringLiteral("测试数据库链接:")));
    EXPECT_TRUE(frontEnd.lines[n - 2].startsWith(QStringLiteral("数据库链接失败:") +
                                                 frontEnd.subFolders[0]));
    EXPECT_TRUE(
        frontEnd.lines[n - 2].contains(QStringLiteral(" E:创建数据库对象:[MySQL] 错误 , ")));
    EXPECT_EQ(frontEnd.lines[n - 1], QStringLiteral("数据连接测试失败..."));
}

// Each case damages the work tables at the moment the run reports reaching "check", then expects
// the check to fail. The expected 10 characters and 5 guilds are the scene's full merge.
TEST_F(MergeRunTest, CheckBeforeTheSwapFiresOnDamagedWorkTables) {
    // Each damage is done to the work tables just before the check (the live
    // tables are locked against writes by then).
    struct Case {
        QStringList damage;
        QString failure;
    };
    // The third case shows that names differing only in letter case count as duplicates. The
    // fourth shows that a trailing space does too; the guild index is dropped first so the damage
    // can be written.
    const Case cases[] = {
        {{"DELETE FROM players_5_temp WHERE playerId = 50000000004"},
         QStringLiteral("角色数量不符,应为 10,实为 9")},
        {{"DELETE FROM guilds_5_temp WHERE guildId = 50000000001"},
         QStringLiteral("行会数量不符,应为 5,实为 4")},
        {{"UPDATE players_5_temp SET sChrName = 's2.张三' WHERE playerId = 50000000001"},
         QStringLiteral("角色名称重复: s2.张三 (playerId 50000000001)")},
        // The unique key on guild names would refuse the damage itself.
        {{"ALTER TABLE guilds_5_temp DROP INDEX name",
          "UPDATE guilds_5_temp SET name = 'S2.天下 ' WHERE guildId = 50000000002"},
         QStringLiteral("行会名称重复: S2.天下  (guildId 50000000002)")},
    };
    const QStringList playersBefore =
        Column(QStringLiteral("SELECT sChrName FROM `%1`.players_5 ORDER BY playerId"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage.join(';').toStdString());
        frontEnd.lines.clear();
        frontEnd.boxes.clear();
        TMergeRun run(frontEnd, frontEnd.Request());
        // The hook captures `c` by reference, which is fine because the run finishes inside this
        // iteration.
        run.SetStepHook([&](const QString& step) {
            if (step == QLatin1String("check")) {
                for (const QString& statement : c.damage) {
                    // The statements name no database, so they run against the main database,
                    // where the main partition's work tables are.
                    fixture.Exec(mainDb, statement);
                }
            }
        });
        EXPECT_EQ(run.Run().outcome, TRunOutcome::Failed);
        EXPECT_TRUE(frontEnd.lines.contains(
            QStringLiteral("[异常] 校验失败,停止合区工作,删除临时数据表:") + c.failure))
            << frontEnd.lines.join('\n').toStdString();
        ASSERT_EQ(frontEnd.boxes.size(), 1);
        EXPECT_EQ(frontEnd.boxes[0].text, QStringLiteral("合区失败,请将错误日志反馈给技术人员。"));
        // After the failed check, the live table is unchanged and the main work table is gone.
        EXPECT_EQ(Column(QStringLiteral("SELECT sChrName FROM `%1`.players_5 ORDER BY playerId")),
                  playersBefore);
        EXPECT_FALSE(fixture.Tables(mainDb).contains(QStringLiteral("players_5_temp")));
    }
    // Undamaged, the same run passes its check.
    frontEnd.lines.clear();
    // This run has no hook, so the work tables stay intact and the check passes.
    EXPECT_EQ(Run(), TRunOutcome::Success);
    EXPECT_TRUE(frontEnd.lines.contains(QStringLiteral("校验通过")));
}

// The options pick out one sub character each. Below level 25 leaves out only sub 2's O'Neil\x at
// level 20, since the other sub characters are all above 25. The other two options act on the
// single row each case arranges.
TEST_F(MergeRunTest, DeleteOptionsLeaveOutSubPartitionCharactersButRecordTheirRenames) {
    // Each option names one clashing character of a sub-partition: its
    // rename is on record, its row stays behind.
    struct Case {
        const char* title;
        TDeleteOptions options;
        const char* arrange;  // SQL on the sub's table; %1 is its database
        qint64 leftOut;
        const char* name;
    };
    TDeleteOptions belowLevel;
    belowLevel.delBelowLevel = true;
    belowLevel.level = 25;
    belowLevel.relevel = 1;
    TDeleteOptions idle;
    idle.delIdle = true;
    idle.loginDays = 30;
    TDeleteOptions flagged;
    flagged.delFlagged = true;
    const Case cases[] = {
        {"below level", belowLevel, nullptr, 20000000003, "O'Neil\\x"},
        {"idle", idle,
         "UPDATE `%1`.players_3 SET dUpdateDate = NOW() - INTERVAL 100 DAY WHERE playerId = "
         "30000000002",
         30000000002, "张三"},
        {"flagged", flagged, "UPDATE `%1`.players_2 SET boDeleted = 1 WHERE playerId = 20000000001",
         20000000001, "张三"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TestPartitions partitions;
        const test::TMergeScene own = test::BuildMergeScene(partitions);
        if (c.arrange != nullptr) {
            // Dividing the id by 10000000000 gives its server: 3 means the sub database, and
            // anything else the main database. The SQL names its database, so running it on the
            // main database's session reaches either one.
            const QString db = c.leftOut / 10000000000 == 3 ? own.subDb : own.mainDb;
            partitions.Exec(own.mainDb, QString::fromUtf8(c.arrange).arg(db));
        }
        TRecordingFrontEnd runner;
        runner.mainFolder = own.mainFolder;
        runner.subFolders = own.subFolders;
        runner.options = c.options;
        ASSERT_EQ(TMergeRun(runner, runner.Request()).Run().outcome, TRunOutcome::Success);
        const int server = static_cast<int>(c.leftOut / 10000000000);
        EXPECT_EQ(
            partitions.Value(own.mainDb,
                             QStringLiteral("SELECT COUNT(*) FROM players_5 WHERE playerId = %1")
                                 .arg(c.leftOut)),
            QStringLiteral("0"));
        // The left-out character's rename is still on record as a type-2 row from its server;
        // BINARY compares the name byte for byte.
        EXPECT_EQ(partitions.Value(
                      own.mainDb, QStringLiteral("SELECT COUNT(*) FROM merge_rename WHERE type = 2 "
                                                 "AND srcServerId = %1 AND BINARY src = %2")
                                      .arg(server)
                                      .arg(test::SqlQuoted(QString::fromUtf8(c.name)))),
                  QStringLiteral("1"));
        // The sub-partition's other characters all arrived.
        EXPECT_EQ(partitions.Value(own.mainDb,
                                   QStringLiteral("SELECT COUNT(*) FROM players_5 WHERE playerId "
                                                  "DIV 10000000000 = %1")
                                       .arg(server)),
                  QStringLiteral("2"));
    }
}

}  // namespace
}  // namespace olvek::merge
