// Dry runs against the throwaway MariaDB: the whole merge and its check, then
// nothing changed; what it would rename is what a real run then renames.
#include "merge/run/MergeRun.h"
#include "merge/sql/ManagerDatabase.h"
#include "tests/merge/MergeFixture.h"
#include "tests/support/TestMySql.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

class DryRunTest : public testing::Test {
protected:
    void SetUp() override {
        scene = test::BuildMergeScene(fixture);
        frontEnd.mainFolder = scene.mainFolder;
        frontEnd.subFolders = scene.subFolders;
        // The delete options leave out a sub-partition character whose name clashes.
        frontEnd.options.delFlagged = true;
        fixture.Exec(scene.mainDb, QStringLiteral("UPDATE `%1`.players_3 SET boDeleted = 1 WHERE "
                                                  "playerId = 30000000002")
                                       .arg(scene.subDb));
        const test::MySqlServer& server = test::testMySqlServer();
        manager = db::CreateDBManager(QStringLiteral("MySQL"), server.host, QStringLiteral("mysql"),
                                      server.user, server.password, server.port);
        db = std::make_unique<TManagerDatabase>(*manager);
    }

    // Every table of both databases: its definition and its content's checksum.
    QStringList Snapshot() {
        return fixture.Snapshot(scene.mainDb) + fixture.Snapshot(scene.subDb);
    }

    test::TestPartitions fixture;
    test::TMergeScene scene;
    test::TRecordingFrontEnd frontEnd;
    std::unique_ptr<db::TDBManager> manager;
    std::unique_ptr<TManagerDatabase> db;
};

TEST_F(DryRunTest, ChangesNothingAndForeseesTheRealRunsRenames) {
    const QStringList before = Snapshot();
    const TRunResult dryRun = TMergeRun(frontEnd, frontEnd.Request(), TRunKind::DryRun).Run();
    ASSERT_EQ(dryRun.outcome, TRunOutcome::Success);
    EXPECT_EQ(Snapshot(), before);
    ASSERT_EQ(frontEnd.boxes.size(), 1);
    EXPECT_EQ(frontEnd.boxes[0].text, QStringLiteral("预演完成,未修改任何数据"));
    EXPECT_EQ(frontEnd.boxes[0].caption, QStringLiteral("预演"));
    EXPECT_TRUE(frontEnd.lines.contains(QStringLiteral("校验通过")));
    // The report follows the run's last line.
    const qsizetype done = frontEnd.lines.indexOf(QStringLiteral("预演完成,未修改任何数据"));
    EXPECT_EQ(
        frontEnd.lines.mid(done + 1),
        (QStringList{QStringLiteral("合并报告: [2] 区 复制角色 3 个, 删除选项排除 0 个, 改名 "
                                    "账号 0 个 角色 3 个 行会 1 个, UUID名称 1 个"),
                     QStringLiteral("合并报告: [3] 区 复制角色 2 个, 删除选项排除 1 个, 改名 "
                                    "账号 2 个 角色 1 个 行会 1 个, UUID名称 0 个"),
                     QStringLiteral("合并报告: 主分区 [5] 区 角色 4 -> 9 个, 行会 2 -> 5 个")}));

    ASSERT_EQ(TMergeRun(frontEnd, frontEnd.Request()).Run().outcome, TRunOutcome::Success)
        << frontEnd.lines.join('\n').toStdString();
    // The main work table, filled without its plain keys, got them back as defined.
    const auto definition = [this](const QString& database, const QString& table) {
        return db
            ->SelectFirstText(QStringLiteral("SHOW CREATE TABLE `%1`.`%2`").arg(database, table),
                              QStringLiteral("Create Table"))
            .section(QLatin1Char('('), 1);  // without the table's name
    };
    const QStringList backups = fixture.BackupSuffixes(scene.mainDb, QStringLiteral("players_5"));
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(definition(scene.mainDb, QStringLiteral("players_5")),
              definition(scene.mainDb, QStringLiteral("players_5_bak_") + backups[0]));
    QList<TRenameRecord> added;
    db->ForEachRow(QStringLiteral("SELECT srcServerId, src, target, type, isUUID FROM "
                                  "`%1`.merge_rename ORDER BY id")
                       .arg(scene.mainDb),
                   {QStringLiteral("srcServerId"), QStringLiteral("src"), QStringLiteral("target"),
                    QStringLiteral("type"), QStringLiteral("isUUID")},
                   [&added](const QStringList& row) {
                       added.append({row[0].toInt(), 5, row[1], row[2],
                                     static_cast<TRenameType>(row[3].toInt()), row[4] == "1"});
                   });
    const QList<TRenameRecord>& foreseen = dryRun.renames;
    ASSERT_EQ(foreseen.size(), added.size());
    static const QRegularExpression kUUID(QStringLiteral("^[0-9A-F]{32}$"));
    for (qsizetype i = 0; i < added.size(); ++i) {
        SCOPED_TRACE(added[i].src.toStdString());
        EXPECT_EQ(foreseen[i].srcServerId, added[i].srcServerId);
        EXPECT_EQ(foreseen[i].type, added[i].type);
        EXPECT_EQ(foreseen[i].src, added[i].src);
        EXPECT_EQ(foreseen[i].isUUID, added[i].isUUID);
        if (added[i].isUUID) {
            EXPECT_TRUE(kUUID.match(foreseen[i].target).hasMatch());
        } else {
            EXPECT_EQ(foreseen[i].target, added[i].target);
        }
    }
}

TEST_F(DryRunTest, FailingInTheLoopChangesNothing) {
    // The second sub-partition holds a character id the main partition has.
    fixture.Exec(scene.mainDb, QStringLiteral("UPDATE `%1`.players_3 SET playerId = 50000000001 "
                                              "WHERE playerId = 30000000003")
                                   .arg(scene.subDb));
    // A partition that never merged has no rename log yet: a dry run that
    // had to make one takes it away again.
    fixture.Exec(scene.mainDb, QStringLiteral("DROP TABLE IF EXISTS merge_rename"));
    const QStringList before = Snapshot();
    EXPECT_EQ(TMergeRun(frontEnd, frontEnd.Request(), TRunKind::DryRun).Run().outcome,
              TRunOutcome::Failed);
    EXPECT_EQ(Snapshot(), before);
    ASSERT_EQ(frontEnd.boxes.size(), 1);
    EXPECT_EQ(frontEnd.boxes[0].text, QStringLiteral("合区失败,请将错误日志反馈给技术人员。"));
    EXPECT_EQ(frontEnd.lines.back(),
              QStringLiteral("合并报告: 主分区 [5] 区 角色 4 -> 4 个, 行会 2 -> 2 个"));
}

}  // namespace
}  // namespace olvek::merge
