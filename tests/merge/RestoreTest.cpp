// Listing and restoring a merge's backups against the throwaway MariaDB: main
// partition 5 merged with its sub-partitions, then brought back to what it
// was, or refused and left exactly as it is.
#include "config/uSrvConfigure.h"
#include "merge/restore/BackupList.h"
#include "merge/restore/RestoreRun.h"
#include "merge/run/MergeRun.h"
#include "tests/merge/MergeFixture.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

const QStringList kLive = {"players_5", "guilds_5", "merge_rename", "servers"};
const QDateTime kUndoTime(QDate(2030, 1, 2), QTime(3, 4, 5));
const QString kUndo = QStringLiteral("_undo_2030_01_02_030405");

// "suffix | tables | missing | characters | guilds | mergedServers"
QString Describe(const TBackup& backup) {
    return QStringList{backup.suffix,
                       backup.tables.join(','),
                       backup.missing.join(','),
                       QString::number(backup.characters),
                       QString::number(backup.guilds),
                       backup.mergedServers.value_or(QStringLiteral("(none)"))}
        .join(QStringLiteral(" | "));
}

QStringList Describe(const QList<TBackup>& backups) {
    QStringList described;
    for (const TBackup& backup : backups) {
        described << Describe(backup);
    }
    return described;
}

QStringList WithSuffix(const QStringList& tables, const QString& suffix) {
    QStringList named;
    for (const QString& table : tables) {
        named << table + suffix;
    }
    return named;
}

// A front end that, at each box, looks whether another session can write a
// row of the live `servers` at once: a box waits for a click, and the
// writes of every partition of the database must not wait with it.
class TProbingFrontEnd : public test::TRecordingFrontEnd {
public:
    explicit TProbingFrontEnd(test::TestPartitions& fixture) : fixture_(fixture) {}

    QString database;
    QList<bool> serversWritable;  // at each box

    void Message(const QString& text, const QString& caption, TMessageIcon icon) override {
        serversWritable << ServersWritable();
        TRecordingFrontEnd::Message(text, caption, icon);
    }

private:
    bool ServersWritable() {
        try {
            fixture_.Exec(database,
                          QStringLiteral("SET STATEMENT lock_wait_timeout = 1 FOR UPDATE servers "
                                         "SET serverName = serverName WHERE serverId = 2"));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    test::TestPartitions& fixture_;
};

class RestoreTest : public testing::Test {
protected:
    void SetUp() override {
        scene = test::BuildMergeScene(fixture);
        mainDb = scene.mainDb;
        restorer.mainFolder = scene.mainFolder;
        restorer.database = mainDb;
    }

    // Merges the sub-partitions into main; the suffix of the backup it made.
    QString Merge(const QStringList& subFolders) {
        const QStringList before = fixture.BackupSuffixes(mainDb, QStringLiteral("players_5"));
        test::TRecordingFrontEnd merger;
        merger.mainFolder = scene.mainFolder;
        merger.subFolders = subFolders;
        EXPECT_EQ(TMergeRun(merger, merger.Request()).Run().outcome, TRunOutcome::Success)
            << merger.lines.join('\n').toStdString();
        QStringList made = fixture.BackupSuffixes(mainDb, QStringLiteral("players_5"));
        for (const QString& suffix : before) {
            made.removeOne(suffix);
        }
        EXPECT_EQ(made.size(), 1) << made.join(' ').toStdString();
        return made.value(0);
    }
    TRunOutcome Restore(const QString& suffix) {
        TRestoreRun run(restorer, restorer.Request(), suffix);
        run.SetUndoTime(kUndoTime);
        return run.Run();
    }

    // A checksum of every column of every row.
    QString Checksum(const QString& table) {
        return fixture.FirstRow(mainDb, QStringLiteral("CHECKSUM TABLE `%1` EXTENDED").arg(table))
            .value(1);
    }
    // The table's definition and its rows' checksum.
    QStringList States(const QStringList& tables) {
        QStringList states;
        for (const QString& table : tables) {
            states << fixture.FirstRow(mainDb, QStringLiteral("SHOW CREATE TABLE `%1`").arg(table))
                              .value(1) +
                          ' ' + Checksum(table);
        }
        return states;
    }
    QStringList Checksums(const QStringList& tables) {
        QStringList sums;
        for (const QString& table : tables) {
            sums << Checksum(table);
        }
        return sums;
    }
    // Every table and view of the main database, each table with its rows'
    // checksum.
    QStringList Everything() {
        QStringList all = fixture.Tables(mainDb);
        for (const QString& table : fixture.Values(
                 mainDb, QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                        "table_schema = DATABASE() AND table_type = 'BASE TABLE' "
                                        "ORDER BY table_name"))) {
            all << table + ' ' + Checksum(table);
        }
        return all;
    }

    test::TestPartitions fixture;
    test::TMergeScene scene;
    TProbingFrontEnd restorer{fixture};
    QString mainDb;
};

// Two merges leave two backups (on one day the second is "_2"); restoring
// the second gives back the tables as the first merge left them, keeps the
// second's under the undo names, and lets the same sub-partition be merged
// again.
TEST_F(RestoreTest, BringsBackTheTablesAsTheyWereBeforeTheMerge) {
    const QString first = Merge({scene.sub2.folder});
    const QStringList before = States(kLive);
    const QString second = Merge({scene.sub3.folder});
    const QStringList merged = Checksums(kLive);
    const QStringList shared = {"merge_rename", "servers"};
    const QStringList sharedBackups = Checksums(WithSuffix(shared, "_bak_" + second));
    const QString allTables = kLive.join(',');
    EXPECT_EQ(Describe(ListBackups(scene.mainFolder)),
              (QStringList{first + " | " + allTables + " |  | 4 | 2 | 5,",
                           second + " | " + allTables + " |  | 7 | 3 | 5,2,"}));

    ASSERT_EQ(Restore(second), TRunOutcome::Success) << restorer.lines.join('\n').toStdString();

    EXPECT_EQ(States(kLive), before);
    EXPECT_EQ(Checksums(WithSuffix(kLive, kUndo)), merged);
    // The shared tables went live as refreshed copies of their backups,
    // which are kept as they were.
    EXPECT_EQ(Checksums(WithSuffix(WithSuffix(shared, "_bak_" + second), kUndo)), sharedBackups);
    EXPECT_EQ(Describe(ListBackups(scene.mainFolder)),
              QStringList{first + " | " + allTables + " |  | 4 | 2 | 5,"});
    const test::PartitionSettings login = fixture.SettingsFor(5, mainDb);
    const QString tls =
        QStringLiteral("数据库连接 %1:%2: TLS 未加密").arg(login.host).arg(login.port);
    EXPECT_EQ(restorer.lines,
              (QStringList{"开始恢复备份: " + second, "开始检查参数设置...",
                           "参数设置检查通过,开始测试数据库链接有效性...",
                           "测试数据库链接:" + config::PartitionConfigFileName(scene.mainFolder),
                           tls, "数据连接测试通过...", "检查数据库连接...",
                           "登录 " + fixture.SettingsFor(5, mainDb).user +
                               " 没有 PROCESS 权限,只检查该登录的连接",
                           "没有其他连接", "检查备份数据表...",
                           "当前数据表改名为: " + WithSuffix(kLive, kUndo).join(", "),
                           "共享数据表的备份改名为: " +
                               WithSuffix(WithSuffix(shared, "_bak_" + second), kUndo).join(", "),
                           "恢复备份数据表...", "恢复完成"}));
    ASSERT_EQ(restorer.boxes.size(), 1);
    EXPECT_EQ(restorer.boxes[0].text, QStringLiteral("恢复备份成功完成"));
    EXPECT_EQ(restorer.boxes[0].icon, TMessageIcon::Information);
    EXPECT_EQ(restorer.serversWritable, QList<bool>{true});
    EXPECT_EQ(restorer.startEnabled, (QList<bool>{false, true}));
    // Its log file holds exactly the lines the front end showed.
    ASSERT_EQ(restorer.logFiles.size(), 1);
    QFile file(restorer.logFiles[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), restorer.logged.join('\n') + '\n');

    Merge({scene.sub3.folder});
    EXPECT_EQ(fixture.Value(mainDb,
                            QStringLiteral("SELECT mergedServers FROM servers WHERE serverId = 5")),
              QStringLiteral("5,2,3,"));
}

// The restore refuses before it renames anything: the database keeps every
// table, view and row. A shared table whose columns changed since the merge
// is refused too: its refreshed copy would lose the values of a column the
// backup lacks for every other partition. A refusal after the read locks
// lets them go before its box.
TEST_F(RestoreTest, RefusalsChangeNothing) {
    const QString backup = Merge(scene.subFolders);
    const QString taken = QStringLiteral("servers") + kUndo;
    const struct {
        const char* what;
        QString suffix;
        QString arrange;  // SQL, "{backup}" standing for the merge's suffix
        QString undo;
        QString refusal;
        TMessageIcon icon;
    } cases[] = {
        {"no backup under the suffix",
         QStringLiteral("2001_01_01"),
         {},
         {},
         QStringLiteral("备份数据表不存在: players_5_bak_2001_01_01, guilds_5_bak_2001_01_01, "
                        "merge_rename_bak_2001_01_01, servers_bak_2001_01_01"),
         TMessageIcon::Warning},
        {"one backup table gone", backup,
         QStringLiteral("RENAME TABLE guilds_5_bak_{backup} TO away"),
         QStringLiteral("RENAME TABLE away TO guilds_5_bak_{backup}"),
         QStringLiteral("备份数据表不存在: guilds_5_bak_") + backup, TMessageIcon::Warning},
        {"an undo name taken by a view", backup,
         QStringLiteral("CREATE VIEW %1 AS SELECT 1 AS x").arg(taken),
         QStringLiteral("DROP VIEW %1").arg(taken), QStringLiteral("数据表名已被占用: ") + taken,
         TMessageIcon::Warning},
        {"a text that is no suffix",
         backup + QStringLiteral("`; DROP TABLE players_5; --"),
         {},
         {},
         QStringLiteral("备份名称无效: ") + backup + QStringLiteral("`; DROP TABLE players_5; --"),
         TMessageIcon::Error},
        {"a column added to the server rows since the merge", backup,
         QStringLiteral("ALTER TABLE servers ADD COLUMN seasonId INT"),
         QStringLiteral("ALTER TABLE servers DROP COLUMN seasonId"),
         QStringLiteral("数据表 servers 与其备份 servers_bak_%1 的列不一致:多出列 seasonId")
             .arg(backup),
         TMessageIcon::Warning},
        // Last: the column is not put back.
        {"a column dropped from the rename log since the merge",
         backup,
         QStringLiteral("ALTER TABLE merge_rename DROP COLUMN isUUID"),
         {},
         QStringLiteral("数据表 merge_rename 与其备份 merge_rename_bak_%1 的列不一致:缺少列 isUUID")
             .arg(backup),
         TMessageIcon::Warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restorer.lines.clear();
        restorer.boxes.clear();
        restorer.serversWritable.clear();
        if (!c.arrange.isEmpty()) {
            fixture.Exec(mainDb, QString(c.arrange).replace(QStringLiteral("{backup}"), backup));
        }
        const QStringList before = Everything();

        EXPECT_EQ(Restore(c.suffix), TRunOutcome::Refused);

        EXPECT_EQ(Everything(), before);
        ASSERT_EQ(restorer.boxes.size(), 1);
        EXPECT_EQ(restorer.boxes[0].text, c.refusal);
        EXPECT_EQ(restorer.boxes[0].icon, c.icon);
        EXPECT_EQ(restorer.serversWritable, QList<bool>{true});
        // A table check logs its refusal; the parameter check shows it only.
        EXPECT_EQ(restorer.lines.back(), c.icon == TMessageIcon::Warning
                                             ? c.refusal
                                             : QStringLiteral("开始检查参数设置..."));
        if (!c.undo.isEmpty()) {
            fixture.Exec(mainDb, QString(c.undo).replace(QStringLiteral("{backup}"), backup));
        }
    }
}

// A restore that fails while it refreshes the shared tables' backups (here
// the live server names were widened since the merge, and another
// partition's no longer fits its backup's column) renames nothing, writes no
// backup and leaves no table of its own. Its locks are gone by its box.
TEST_F(RestoreTest, AFailedRefreshChangesNothing) {
    const QString backup = Merge(scene.subFolders);
    fixture.Exec(mainDb, QStringLiteral("ALTER TABLE servers MODIFY serverName varchar(64)"));
    fixture.Exec(mainDb, QStringLiteral("UPDATE servers SET serverName = REPEAT('长', 40) "
                                        "WHERE serverId = 2"));
    const QStringList before = Everything();

    EXPECT_EQ(Restore(backup), TRunOutcome::Failed);
    EXPECT_EQ(Everything(), before);
    ASSERT_EQ(restorer.boxes.size(), 1);
    EXPECT_EQ(restorer.boxes[0].text, QStringLiteral("恢复备份失败,请将错误日志反馈给技术人员。"));
    EXPECT_EQ(restorer.serversWritable, QList<bool>{true});
}

// Legacy zero dates restore under a global mode that forbids them, as they
// merge under it: the restore works in the merge's session.
TEST_F(RestoreTest, LegacyZeroDatesRestoreUnderAStrictGlobalMode) {
    fixture.Exec(mainDb, QStringLiteral("UPDATE servers SET mergeTime = '0000-00-00 00:00:00'"));
    const QString backup = Merge(scene.subFolders);
    // The restore's own connections take the server's global mode.
    const QString global = fixture.Value(mainDb, QStringLiteral("SELECT @@GLOBAL.sql_mode"));
    fixture.Exec(mainDb, QStringLiteral("SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, "
                                        "',NO_ZERO_DATE,NO_ZERO_IN_DATE')"));
    const TRunOutcome outcome = Restore(backup);
    fixture.Exec(mainDb, QStringLiteral("SET GLOBAL sql_mode = %1").arg(test::SqlQuoted(global)));

    ASSERT_EQ(outcome, TRunOutcome::Success) << restorer.lines.join('\n').toStdString();
    EXPECT_EQ(fixture.Values(mainDb, QStringLiteral("SELECT CONCAT(serverId, ' ', mergeTime) "
                                                    "FROM servers ORDER BY serverId")),
              (QStringList{"2 0000-00-00 00:00:00", "5 0000-00-00 00:00:00"}));
}

// A login that may read the tables but not rename them is refused at the
// gates, naming what it lacks, and nothing changes.
TEST_F(RestoreTest, ALoginThatCannotRenameIsRefused) {
    const QString backup = Merge(scene.subFolders);
    restorer.mainFolder = fixture.ReadOnlyFolder(5, mainDb);
    const QStringList before = Everything();

    EXPECT_EQ(Restore(backup), TRunOutcome::Refused);
    EXPECT_EQ(Everything(), before);
    ASSERT_EQ(restorer.boxes.size(), 1);
    EXPECT_TRUE(restorer.boxes[0].text.endsWith(
        QStringLiteral(" 没有数据库 %1 的 INSERT, CREATE, DROP, ALTER, LOCK TABLES "
                       "权限,请先授予该权限。")
            .arg(mainDb)))
        << restorer.boxes[0].text.toStdString();
    EXPECT_EQ(restorer.boxes[0].icon, TMessageIcon::Error);
}

// A live table that is gone has nothing to keep: its backup takes the name.
TEST_F(RestoreTest, ALiveTableThatIsGoneIsRestoredToo) {
    const QStringList before = States({QStringLiteral("players_5")});
    const QString backup = Merge(scene.subFolders);
    fixture.Exec(mainDb, QStringLiteral("DROP TABLE players_5"));

    ASSERT_EQ(Restore(backup), TRunOutcome::Success) << restorer.lines.join('\n').toStdString();

    EXPECT_EQ(States({QStringLiteral("players_5")}), before);
    const QStringList tables = fixture.Tables(mainDb);
    EXPECT_FALSE(tables.contains(QStringLiteral("players_5") + kUndo));
    EXPECT_TRUE(tables.contains(QStringLiteral("guilds_5") + kUndo));
    EXPECT_TRUE(restorer.lines.contains(QStringLiteral("当前数据表改名为: ") +
                                        WithSuffix(kLive.mid(1), kUndo).join(", ")));
}

}  // namespace
}  // namespace olvek::merge
