// Whole merge runs against the throwaway MariaDB: main partition 5 with two
// sub-partitions, 2 in the main database and 3 in a database of its own.
#include "merge/MergeRun.h"
#include "tests/merge/MergeFixture.h"

#include <QDate>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

using test::TestPartitions;
using test::TRecordingFrontEnd;

class MergeRunTest : public testing::Test {
protected:
    void SetUp() override {
        scene = test::BuildMergeScene(fixture);
        mainDb = scene.mainDb;
        subDb = scene.subDb;
        frontEnd.mainFolder = scene.mainFolder;
        frontEnd.subFolders = scene.subFolders;
    }

    QStringList Column(const QString& sql) { return fixture.Values(mainDb, sql.arg(mainDb)); }

    // A sub-partition whose configuration names a database the server lacks.
    QString NoSuchDatabasePartition() {
        const QString folder = fixture.FolderPath(QStringLiteral("nodb")) + QLatin1Char('/');
        test::WritePartitionConfig(folder,
                                   fixture.SettingsFor(2, QStringLiteral("olvek_no_such_db")));
        return folder;
    }

    TRunOutcome Run() { return TMergeRun(frontEnd).Run(); }

    test::TestPartitions fixture;
    TRecordingFrontEnd frontEnd;
    test::TMergeScene scene;
    QString mainDb;
    QString subDb;
};

TEST_F(MergeRunTest, MergesTwoSubPartitions) {
    ASSERT_EQ(Run(), TRunOutcome::Success);
    ASSERT_EQ(frontEnd.boxes.size(), 1);
    EXPECT_EQ(frontEnd.boxes[0].text, QStringLiteral("合区成功完成"));
    EXPECT_EQ(frontEnd.boxes[0].caption, QStringLiteral("成功"));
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
    EXPECT_EQ(
        Column(QStringLiteral("SELECT CONCAT(srcServerId, ' ', targetServerId, ' ', src, ' ', "
                              "type, ' ', isUUID) FROM `%1`.merge_rename "
                              "ORDER BY srcServerId, type, BINARY src")),
        (QStringList{QStringLiteral("2 5 Hero 2 1"), QStringLiteral("2 5 O'Neil\\x 2 0"),
                     QStringLiteral("2 5 张三 2 0"), QStringLiteral("2 5 天下 3 0"),
                     QStringLiteral("3 5 alice 1 0"), QStringLiteral("3 5 bob 1 0"),
                     QStringLiteral("3 5 张三 2 0"), QStringLiteral("3 5 Alliance 3 0")}));
    EXPECT_EQ(Column(QStringLiteral("SELECT CONCAT(guildId, ' ', serverId, ' ', name) FROM "
                                    "`%1`.guilds_5 ORDER BY guildId")),
              (QStringList{
                  QStringLiteral("20000000001 5 S2.天下"),
                  QStringLiteral("30000000001 5 S3.Alliance"), QStringLiteral("30000000002 5 江湖"),
                  QStringLiteral("50000000001 5 天下"), QStringLiteral("50000000002 5 Alliance")}));
    EXPECT_EQ(
        Column(QStringLiteral("SELECT CONCAT(mergedServers, ' ', DATE(mergeTime) = CURDATE()) "
                              "FROM `%1`.servers WHERE serverId = 5")),
        QStringList{QStringLiteral("5,2,3, 1")});

    // Backups of the four live tables, no work tables left in main; the
    // sub-partitions' work tables stay in their databases.
    const QString day = QDate::currentDate().toString(QStringLiteral("_bak_yyyy_MM_dd"));
    const QStringList mainTables = fixture.Tables(mainDb);
    for (const QString& table : {QStringLiteral("players_5"), QStringLiteral("guilds_5"),
                                 QStringLiteral("merge_rename"), QStringLiteral("servers")}) {
        EXPECT_TRUE(mainTables.contains(table + day)) << table.toStdString();
    }
    for (const QString& table :
         {QStringLiteral("players_5_temp"), QStringLiteral("guilds_5_temp"),
          QStringLiteral("servers_temp"), QStringLiteral("merge_rename_temp")}) {
        EXPECT_FALSE(mainTables.contains(table)) << table.toStdString();
    }
    EXPECT_TRUE(mainTables.contains(QStringLiteral("players_2_temp")));
    EXPECT_TRUE(fixture.Tables(subDb).contains(QStringLiteral("guilds_3_temp")));
    EXPECT_EQ(fixture.Value(
                  mainDb, QStringLiteral("SELECT COUNT(*) FROM `%1`.players_5%2").arg(mainDb, day)),
              QStringLiteral("4"));
    EXPECT_EQ(frontEnd.lines.back(), QStringLiteral("合并完成"));
}

TEST_F(MergeRunTest, SecondRunSameDayKeepsTheFirstRunsBackups) {
    frontEnd.subFolders = {frontEnd.subFolders[0]};
    ASSERT_EQ(Run(), TRunOutcome::Success);
    frontEnd.subFolders = {scene.sub3.folder};
    frontEnd.boxes.clear();
    ASSERT_EQ(Run(), TRunOutcome::Success);
    const QString day = QDate::currentDate().toString(QStringLiteral("_bak_yyyy_MM_dd"));
    // The first run's backups hold the main partition as it was before both
    // runs; the second run's, under "_2", as the second run found it.
    struct Backup {
        QString suffix;
        const char* characters;
        const char* merged;
    };
    for (const Backup& backup :
         {Backup{day, "4", "5,"}, Backup{day + QStringLiteral("_2"), "7", "5,2,"}}) {
        SCOPED_TRACE(backup.suffix.toStdString());
        EXPECT_EQ(fixture.Value(mainDb, QStringLiteral("SELECT COUNT(*) FROM `%1`.players_5%2")
                                            .arg(mainDb, backup.suffix)),
                  QLatin1String(backup.characters));
        EXPECT_EQ(fixture.Value(
                      mainDb,
                      QStringLiteral("SELECT mergedServers FROM `%1`.servers%2 WHERE serverId = 5")
                          .arg(mainDb, backup.suffix)),
                  QLatin1String(backup.merged));
    }
    EXPECT_EQ(Column(QStringLiteral("SELECT mergedServers FROM `%1`.servers WHERE serverId = 5")),
              QStringList{QStringLiteral("5,2,3,")});
}

TEST_F(MergeRunTest, LoopFailureLeavesLiveTablesAndDropsWorkTables) {
    // The second sub-partition holds a character id the main partition has.
    fixture.Exec(mainDb,
                 QStringLiteral("UPDATE `%1`.players_3 SET playerId = 50000000001 WHERE playerId = "
                                "30000000003")
                     .arg(subDb));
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
    EXPECT_EQ(frontEnd.startEnabled.back(), true);

    EXPECT_EQ(Column(QStringLiteral("SELECT sChrName FROM `%1`.players_5 ORDER BY playerId")),
              playersBefore);
    EXPECT_EQ(Column(QStringLiteral("SELECT mergedServers FROM `%1`.servers WHERE serverId = 5")),
              QStringList{QStringLiteral("5,")});
    EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM `%1`.merge_rename")),
              QStringList{QStringLiteral("0")});
    QStringList tablesAfter = fixture.Tables(mainDb);
    tablesAfter.removeAll(QStringLiteral("merge_rename"));    // made by the first run ever
    tablesAfter.removeAll(QStringLiteral("players_2_temp"));  // sub 2's work tables stay
    tablesAfter.removeAll(QStringLiteral("guilds_2_temp"));
    EXPECT_EQ(tablesAfter, tablesBefore);

    // A run after the failure starts clean and succeeds once the clash is gone.
    fixture.Exec(mainDb,
                 QStringLiteral("UPDATE `%1`.players_3 SET playerId = 30000000003 WHERE playerId = "
                                "50000000001")
                     .arg(subDb));
    frontEnd.boxes.clear();
    EXPECT_EQ(Run(), TRunOutcome::Success);
    EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM `%1`.players_5")),
              QStringList{QStringLiteral("10")});
}

TEST_F(MergeRunTest, DeleteOptionsKeepExactlyTheCharactersNotNamed) {
    // Levels 60, 50, 10 and NULL; all of rebirth level 0.
    fixture.Exec(mainDb, QStringLiteral(
                             "UPDATE `%1`.players_5 SET nLevel = NULL WHERE playerId = 50000000004")
                             .arg(mainDb));
    frontEnd.subFolders.clear();
    frontEnd.options.delBelowLevel = true;
    frontEnd.options.level = 55;
    frontEnd.options.relevel = 1;
    ASSERT_EQ(Run(), TRunOutcome::Success);
    // 50 and 10 go; the NULL level stays.
    EXPECT_EQ(Column(QStringLiteral("SELECT playerId FROM `%1`.players_5 ORDER BY playerId")),
              (QStringList{QStringLiteral("50000000001"), QStringLiteral("50000000004")}));
}

TEST_F(MergeRunTest, DeleteFlaggedKeepsUnflaggedAndNullFlags) {
    fixture.Exec(mainDb, QStringLiteral(
                             "UPDATE `%1`.players_5 SET boDeleted = 1 WHERE playerId = 50000000003")
                             .arg(mainDb));
    fixture.Exec(mainDb,
                 QStringLiteral("UPDATE `%1`.players_5 SET boDeleted = NULL, boSelected = 1 WHERE "
                                "playerId = 50000000004")
                     .arg(mainDb));
    frontEnd.options.delFlagged = true;
    ASSERT_EQ(Run(), TRunOutcome::Success);
    // Sub-partitions' copies use the same filter: one of sub 3's is flagged.
    EXPECT_EQ(Column(QStringLiteral("SELECT playerId FROM `%1`.players_5 WHERE serverId = 5 AND "
                                    "playerId > 50000000000 ORDER BY playerId")),
              (QStringList{QStringLiteral("50000000001"), QStringLiteral("50000000002"),
                           QStringLiteral("50000000004")}));
}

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

TEST_F(MergeRunTest, GuardReadsTheMergedServersList) {
    struct Case {
        const char* merged;  // SQL literal
        bool passes;
    };
    for (const Case& c :
         {Case{"NULL", true}, Case{"''", true}, Case{"',,,'", true}, Case{"'7, 8,'", true},
          Case{"'7,x,'", false}, Case{"'7,7,'", false}, Case{"'7,3'", false}}) {
        SCOPED_TRACE(c.merged);
        fixture.Exec(mainDb,
                     QStringLiteral("UPDATE `%1`.servers SET mergedServers = %2 WHERE serverId = 5")
                         .arg(mainDb, QLatin1String(c.merged)));
        const TMergeRun run(frontEnd);
        if (c.passes) {
            EXPECT_NO_THROW(run.CheckAlreadyMerged());
        } else {
            EXPECT_THROW(run.CheckAlreadyMerged(), std::exception);
        }
    }
}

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

}  // namespace
}  // namespace olvek::merge
