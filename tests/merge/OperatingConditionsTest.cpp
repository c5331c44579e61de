// Whole runs under the conditions real partitions run under: tables upgraded
// in another column order, sessions and writers still connected, two runs at
// once, tables every partition of a database shares, other character sets.
// Each ends as a careful operator expects: merged right, or refused or failed
// with nothing lost.
#include "db/uDBEngine.h"
#include "merge/LogFile.h"
#include "merge/MergeRun.h"
#include "merge/RenameLog.h"
#include "merge/RestoreRun.h"
#include "tests/merge/MergeFixture.h"
#include "tests/support/TestMySql.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

class Conditions {
public:
    Conditions() : scene(test::BuildMergeScene(fixture)) {
        frontEnd.mainFolder = scene.mainFolder;
        frontEnd.subFolders = scene.subFolders;
    }

    // Every table of both databases: its definition and a checksum of its rows.
    QStringList Snapshot() {
        return fixture.Snapshot(scene.mainDb) + fixture.Snapshot(scene.subDb);
    }
    QString Main(const QString& sql) { return fixture.Value(scene.mainDb, sql); }
    QString Sub(const QString& sql) { return fixture.Value(scene.subDb, sql); }
    QString Everything() { return (frontEnd.lines + BoxTexts()).join('\n'); }
    QStringList BoxTexts() const {
        QStringList texts;
        for (const auto& box : frontEnd.boxes) {
            texts << box.text;
        }
        return texts;
    }

    test::TestPartitions fixture;
    test::TMergeScene scene;
    test::TRecordingFrontEnd frontEnd;
    // A session a case holds open, and its id.
    std::unique_ptr<db::TDBManager> otherSession;
    QString otherSessionId;
};

// A new connection with `database` as its current database.
std::unique_ptr<db::TDBManager> SessionOn(const QString& database) {
    const test::MySqlServer& server = test::testMySqlServer();
    return db::CreateDBManager(QStringLiteral("MySQL"), server.host, database, server.user,
                               server.password, server.port);
}

QString ConnectionId(db::TDBManager& session) {
    QStringList id;
    session.QueryValues(QStringLiteral("SELECT CONNECTION_ID()"), id);
    return id.value(0);
}

// Sub-partition 3's values of the columns a copy by position would swap,
// by character: "id nGold nLevel HumItems BagItems".
QString SubValues(Conditions& c, const QString& database, const QString& table) {
    return c.fixture
        .Values(database, QStringLiteral("SELECT CONCAT_WS(' ', playerId, nGold, nLevel, "
                                         "HEX(HumItems), HEX(BagItems)) FROM %1 WHERE "
                                         "playerId DIV 10000000000 = 3 ORDER BY playerId")
                              .arg(table))
        .join('\n');
}

struct Case {
    const char* what;
    std::function<void(Conditions&)> arrange;
    TRunKind kind;
    // Called from the run when it reaches `step` ("" for none).
    const char* step;
    std::function<void(Conditions&)> atStep;
    TRunOutcome outcome;
    // A text the run's lines or boxes hold, "{main}" standing for the main
    // database, "{session}" for the id of the session the case holds open.
    QString shows;
    // What the case checks afterwards; `before` is the snapshot taken after
    // arrange.
    std::function<void(Conditions&, const QStringList& before)> check;
};

void NothingChanged(Conditions& c, const QStringList& before) {
    EXPECT_EQ(c.Snapshot(), before);
}

const Case kCases[] = {
    {"columns in another order are copied by name",
     [](Conditions& c) {
         c.fixture.Exec(c.scene.subDb,
                        "UPDATE players_3 SET nGold = playerId % 1000 + 7, nLevel = 3, "
                        "HumItems = X'0102', BagItems = X'0304'");
         c.fixture.Exec(c.scene.subDb,
                        "ALTER TABLE players_3 MODIFY nGold int(11) FIRST, "
                        "MODIFY HumItems mediumblob AFTER BagItems");
         c.fixture.Exec(c.scene.subDb, "ALTER TABLE guilds_3 MODIFY aurae int(11) NOT NULL FIRST");
         c.fixture.Exec(c.scene.subDb, "UPDATE guilds_3 SET aurae = 41, buildPoint = 42");
     },
     TRunKind::Merge, "", nullptr, TRunOutcome::Success, "合区成功完成",
     [](Conditions& c, const QStringList&) {
         EXPECT_EQ(SubValues(c, c.scene.mainDb, "players_5"),
                   SubValues(c, c.scene.subDb, "players_3"));
         EXPECT_EQ(c.Main("SELECT GROUP_CONCAT(CONCAT(aurae, '/', buildPoint)) FROM guilds_5 "
                          "WHERE guildId DIV 10000000000 = 3"),
                   "41/42,41/42");
     }},
    {"a sub-partition table lacking a column is refused",
     [](Conditions& c) { c.fixture.Exec(c.scene.subDb, "ALTER TABLE players_3 DROP COLUMN Mail"); },
     TRunKind::Merge, "", nullptr, TRunOutcome::Refused,
     "的数据表 players_3 与主分区的数据表 players_5 的列不一致:缺少列 Mail", NothingChanged},
    {"a sub-partition table with a column in addition is refused",
     [](Conditions& c) {
         c.fixture.Exec(c.scene.mainDb, "ALTER TABLE guilds_2 ADD COLUMN motto varchar(20)");
     },
     TRunKind::DryRun, "", nullptr, TRunOutcome::Refused,
     "的数据表 guilds_2 与主分区的数据表 guilds_5 的列不一致:多出列 motto", NothingChanged},
    {"another session on the main database refuses every kind of run",
     [](Conditions& c) {
         c.otherSession = SessionOn(c.scene.mainDb);
         c.otherSessionId = ConnectionId(*c.otherSession);
     },
     TRunKind::DryRun, "", nullptr, TRunOutcome::Refused, "数据库 {main} 仍有其他连接:{session} ",
     [](Conditions& c, const QStringList& before) {
         c.otherSession.reset();
         NothingChanged(c, before);
     }},
    {"a write to a main live table in the second its copy began fails the run", [](Conditions&) {},
     TRunKind::Merge, "preparation",
     [](Conditions& c) { c.fixture.AddCharacter(c.scene.main, 50000000099, "late", "Late"); },
     TRunOutcome::Failed, "数据表 {main}.players_5 在合并期间被修改",
     [](Conditions& c, const QStringList&) {
         EXPECT_EQ(c.Main("SELECT sChrName FROM players_5 WHERE playerId = 50000000099"), "Late");
         EXPECT_EQ(c.Main("SELECT COUNT(*) FROM players_5"), "5");
         EXPECT_FALSE(c.fixture.Tables(c.scene.mainDb).contains("players_5_temp"));
     }},
    {"a write to a sub-partition live table after its copy fails the run", [](Conditions&) {},
     TRunKind::DryRun, "guilds",
     [](Conditions& c) {
         c.fixture.Exec(c.scene.mainDb,
                        "UPDATE players_2 SET nGold = 1 WHERE playerId = "
                        "20000000001");
     },
     TRunOutcome::Failed, "数据表 {main}.players_2 在合并期间被修改",
     [](Conditions& c, const QStringList&) {
         EXPECT_EQ(c.Main("SELECT nGold FROM players_2 WHERE playerId = 20000000001"), "1");
     }},
    {"a second run while one goes on is refused", [](Conditions&) {}, TRunKind::Merge,
     "preparation",
     [](Conditions& c) {
         test::TRecordingFrontEnd second;
         second.mainFolder = c.scene.mainFolder;
         second.subFolders = c.scene.subFolders;
         EXPECT_EQ(TMergeRun(second, TRunKind::DryRun).Run(), TRunOutcome::Refused);
         ASSERT_EQ(second.boxes.size(), 1);
         EXPECT_EQ(second.boxes[0].text,
                   QStringLiteral("数据库 %1 正在被另一个合区或恢复任务使用,请等待其结束。")
                       .arg(c.scene.mainDb));
     },
     TRunOutcome::Success, "", nullptr},
    {"a clash in a gbk name column is renamed in its own character set",
     [](Conditions& c) {
         c.fixture.Exec(c.scene.subDb,
                        "ALTER TABLE players_3 MODIFY sChrName varchar(64) CHARACTER SET gbk");
         c.fixture.Exec(c.scene.subDb,
                        "ALTER TABLE guilds_3 MODIFY name varchar(32) CHARACTER SET gbk");
         c.fixture.AddGuild(c.scene.main, 50000000003, "江湖");
     },
     TRunKind::Merge, "", nullptr, TRunOutcome::Success, "合区成功完成",
     [](Conditions& c, const QStringList&) {
         EXPECT_EQ(c.Main("SELECT sChrName FROM players_5 WHERE playerId = 30000000002"),
                   "S3.张三");
         EXPECT_EQ(c.Main("SELECT name FROM guilds_5 WHERE guildId = 30000000002"), "S3.江湖");
         EXPECT_EQ(c.Main("SELECT COUNT(*) FROM players_5 WHERE sChrName = '张三'"), "1");
     }},
    {"a sub-partition's work-table name held by a view fails the run and keeps the view",
     [](Conditions& c) {
         c.fixture.Exec(c.scene.mainDb, "CREATE VIEW players_2_temp AS SELECT 1 AS one");
     },
     TRunKind::Merge, "", nullptr, TRunOutcome::Failed, "'players_2_temp' already exists",
     [](Conditions& c, const QStringList&) {
         EXPECT_EQ(c.Main("SELECT one FROM players_2_temp"), "1");
         EXPECT_EQ(c.Main("SELECT COUNT(*) FROM players_5"), "4");
         EXPECT_FALSE(c.fixture.Tables(c.scene.mainDb).contains("players_5_temp"));
     }},
    {"a main partition without its server row is refused",
     [](Conditions& c) {
         c.fixture.Exec(c.scene.mainDb, "DELETE FROM servers WHERE serverId = 5");
     },
     TRunKind::Merge, "", nullptr, TRunOutcome::Refused,
     "主分区 servers 表中没有服务器ID 5 的记录,无法记录合区信息。", NothingChanged},
    {"a clashing guild name too long for its new name gets a UUID name",
     [](Conditions& c) {
         c.fixture.AddGuild(c.scene.main, 50000000003, QString(30, QChar(0x5929)));
         c.fixture.AddGuild(c.scene.sub3, 30000000003, QString(30, QChar(0x5929)));
     },
     TRunKind::Merge, "", nullptr, TRunOutcome::Success, "合区成功完成",
     [](Conditions& c, const QStringList&) {
         const QString uuid = c.Main("SELECT name FROM guilds_5 WHERE guildId = 30000000003");
         EXPECT_EQ(uuid.size(), 32);
         EXPECT_EQ(
             c.Main("SELECT isUUID FROM merge_rename WHERE type = 3 AND target = '" + uuid + "'"),
             "1");
     }},
};

class OperatingConditionsTest : public testing::TestWithParam<Case> {};

TEST_P(OperatingConditionsTest, EndsAsACarefulOperatorExpects) {
    const Case& theCase = GetParam();
    Conditions c;
    theCase.arrange(c);
    const QStringList before = c.Snapshot();
    TMergeRun run(c.frontEnd, theCase.kind);
    bool called = false;
    if (theCase.atStep) {
        run.SetStepHook([&](const QString& step) {
            if (!called && step == QLatin1String(theCase.step)) {
                called = true;
                theCase.atStep(c);
            }
        });
    }
    EXPECT_EQ(run.Run(), theCase.outcome) << c.Everything().toStdString();
    const QString shows = QString(theCase.shows)
                              .replace("{main}", c.scene.mainDb)
                              .replace("{session}", c.otherSessionId);
    EXPECT_TRUE(c.Everything().contains(shows)) << "expected: " << shows.toStdString() << "\n"
                                                << c.Everything().toStdString();
    if (theCase.check) {
        theCase.check(c, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OperatingConditionsTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::to_string(info.index); });

// A restore brings back the main partition's rows of the tables every
// partition of the database shares; the others' rows stay as they are now.
TEST(OperatingConditions, RestoreKeepsTheOtherPartitionsRowsOfSharedTables) {
    Conditions c;
    c.frontEnd.subFolders = {c.scene.sub3.folder};
    ASSERT_EQ(TMergeRun(c.frontEnd).Run(), TRunOutcome::Success);
    const QString suffix = c.Main(
        "SELECT SUBSTRING(table_name, 15) FROM information_schema.tables WHERE "
        "table_schema = DATABASE() AND table_name LIKE 'players\\_5\\_bak\\_%'");
    ASSERT_FALSE(suffix.isEmpty());
    // Partition 2 kept running; another main partition of the database merged.
    c.fixture.Exec(c.scene.mainDb, "UPDATE servers SET itemNumber = 777 WHERE serverId = 2");
    c.fixture.Exec(c.scene.mainDb,
                   "INSERT INTO merge_rename (srcServerId, targetServerId, src, "
                   "target, type, isUUID) VALUES (9, 2, 'x', 'S9.x', 2, 0)");

    test::TRecordingFrontEnd restorer;
    restorer.mainFolder = c.scene.mainFolder;
    ASSERT_EQ(TRestoreRun(restorer, suffix).Run(), TRunOutcome::Success)
        << restorer.lines.join('\n').toStdString();
    EXPECT_EQ(c.Main("SELECT itemNumber FROM servers WHERE serverId = 2"), "777");
    EXPECT_EQ(c.Main("SELECT mergedServers FROM servers WHERE serverId = 5"), "5,");
    EXPECT_EQ(c.Main("SELECT GROUP_CONCAT(target) FROM merge_rename"), "S9.x");
}

// A dry run that cannot drop what it made says so and fails; it never claims
// that nothing changed.
TEST(OperatingConditions, DryRunThatCannotDropItsTablesFails) {
    Conditions c;
    const QString user = QStringLiteral("olvek_nodrop");
    for (const QString& sql : {"CREATE USER IF NOT EXISTS " + user + "@'%' IDENTIFIED BY 'nodrop'",
                               "GRANT PROCESS ON *.* TO " + user + "@'%'",
                               "GRANT ALL ON `" + c.scene.mainDb + "`.* TO " + user + "@'%'",
                               "REVOKE DROP ON `" + c.scene.mainDb + "`.* FROM " + user + "@'%'",
                               "GRANT ALL ON `" + c.scene.subDb + "`.* TO " + user + "@'%'",
                               "REVOKE DROP ON `" + c.scene.subDb + "`.* FROM " + user + "@'%'"}) {
        c.fixture.Exec(QStringLiteral("mysql"), sql);
    }
    for (const test::TestPartition& partition : {c.scene.main, c.scene.sub2, c.scene.sub3}) {
        test::PartitionSettings settings =
            c.fixture.SettingsFor(partition.serverId, partition.database);
        settings.user = user;
        settings.password = QStringLiteral("nodrop");
        test::WritePartitionConfig(partition.folder, settings);
    }

    EXPECT_EQ(TMergeRun(c.frontEnd, TRunKind::DryRun).Run(), TRunOutcome::Failed);
    ASSERT_EQ(c.frontEnd.boxes.size(), 1);
    EXPECT_TRUE(c.frontEnd.boxes[0].text.startsWith("预演失败,以下临时数据表未能删除:"))
        << c.frontEnd.boxes[0].text.toStdString();
    EXPECT_TRUE(c.frontEnd.boxes[0].text.contains("players_5_temp"));
    EXPECT_TRUE(c.frontEnd.lines.contains(c.frontEnd.boxes[0].text));
    EXPECT_FALSE(c.frontEnd.lines.contains("预演完成,未修改任何数据"));
    c.fixture.Exec(QStringLiteral("mysql"), "DROP USER " + user + "@'%'");
}

TEST(OperatingConditions, RunsStartedInOneSecondWriteTwoFiles) {
    QTemporaryDir folder;
    const QDateTime start = QDateTime::currentDateTime();
    TLogFile first(folder.path(), start);
    TLogFile second(folder.path(), start);
    ASSERT_TRUE(first.Good() && second.Good());
    EXPECT_TRUE(second.Path().endsWith(start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
                                       QStringLiteral("_2.log")));
    EXPECT_TRUE(first.Append(QStringLiteral("one")) && second.Append(QStringLiteral("two")));
    QFile firstFile(first.Path());
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(firstFile.readAll(), QByteArray("one\n"));
}

}  // namespace
}  // namespace olvek::merge
