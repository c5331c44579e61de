// Merge, list and restore runs through olvek-merge-cli against the throwaway
// MariaDB: exit status, run log on standard output and in the log file, boxes
// and the log file's path on standard error.
#include "tests/cli/CliProcess.h"
#include "tests/support/Partitions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace olvek::cli::test {
namespace {

using olvek::test::TestPartition;
using olvek::test::TestPartitions;

// Main partition 1 with two characters (levels 60 and 10) and sub-partition
// 2 in a database of its own whose character, guild and account clash.
struct Scene {
    // The constructor fills in main and sub, so they hold real partitions only once it has run.
    TestPartitions db;
    TestPartition main;
    TestPartition sub;

    // Each partition gets a database of its own, which is why the merge must also merge the
    // account table. The accounts, the level-60 characters and the guilds share their names, so
    // the merge has to rename one of each.
    Scene() {
        main = db.AddPartition(1, db.CreateDatabase());
        sub = db.AddPartition(2, db.CreateDatabase());
        db.AddAccount(main.database, QStringLiteral("alice"));
        db.AddAccount(sub.database, QStringLiteral("alice"));
        db.AddCharacter(main, 10000000001, QStringLiteral("alice"), QStringLiteral("张三"), 60);
        // This level-10 character is the one that --delete-below 45,1 leaves out in the success
        // test.
        db.AddCharacter(main, 10000000002, QStringLiteral("alice"), QStringLiteral("李四"), 10);
        db.AddCharacter(sub, 20000000001, QStringLiteral("alice"), QStringLiteral("张三"), 60);
        db.AddGuild(main, 10000000001, QStringLiteral("天下"));
        db.AddGuild(sub, 20000000001, QStringLiteral("天下"));
    }
    // Returns the sorted playerId column of the main players_1 table, so tests can compare it as a
    // list. Before any merge it is 10000000001 and 10000000002.
    QStringList MainCharacters() {
        return db.Values(main.database,
                         QStringLiteral("SELECT playerId FROM players_1 ORDER BY 1"));
    }
};

// The folders as an operator types them: without the trailing separator.
QString Typed(const TestPartition& partition) {
    // chopped(1) drops the folder's last character, which is the trailing separator. The success
    // test still expects the log to show the folder with a separator, so the CLI puts it back.
    return partition.folder.chopped(1);
}

// Every line of standard output is a run-log line with its time stamp.
QStringList LogMessages(const CliResult& result) {
    // The stamp is matched only at the start of a line: a bracketed date and time with no time
    // zone.
    static const QRegularExpression kStamp(
        QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\])"));
    QStringList messages;
    for (const QString& line : result.outLines()) {
        const QRegularExpressionMatch stamp = kStamp.match(line);
        // A line without a stamp fails the test but is still kept. With no match, capturedLength()
        // is 0, so mid(0) keeps the whole line.
        EXPECT_TRUE(stamp.hasMatch()) << line.toStdString();
        messages << line.mid(stamp.capturedLength());
    }
    return messages;
}

QString ReadFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as an empty string, so a comparison against it fails
    // instead of throwing.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The file named by the first line of standard error, "Log file: PATH".
QString LogFileOf(const CliResult& result) {
    // value(0) gives an empty string when standard error has no lines, so the prefix check below
    // fails without indexing out of range.
    const QString first = result.errLines().value(0);
    const QString head = QStringLiteral("Log file: ");
    EXPECT_TRUE(first.startsWith(head)) << result.err.toStdString();
    // The text after the prefix is returned even when the prefix check failed.
    return first.mid(head.size());
}

// A log folder of its own, so the file holds this run's lines alone.
class LogFolder {
public:
    // The temporary folder is deleted with the LogFolder, so the object must outlive every read of
    // its log file.
    QString path() const { return dir_.path(); }
    // The folder's one log file, named after the run's start.
    QString File() const {
        // Exactly one file is expected, so each LogFolder can serve only one run. A second run
        // would add a second file and fail this check.
        const QStringList files = QDir(dir_.path()).entryList(QDir::Files);
        EXPECT_EQ(files.size(), 1) << files.join(' ').toStdString();
        static const QRegularExpression kName(
            QStringLiteral(R"(^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.log$)"));
        EXPECT_TRUE(kName.match(files.value(0)).hasMatch()) << files.value(0).toStdString();
        return dir_.filePath(files.value(0));
    }

private:
    QTemporaryDir dir_;
};

// Folders are passed in their typed form here, yet the connection-test log line below still
// carries the trailing separator.
TEST(CliRun, SuccessExitsZeroWithTheLogAndTheSuccessBox) {
    Scene scene;
    const CliResult result =
        RunCli({"--main", Typed(scene.main), "--sub", Typed(scene.sub), "--delete-below", "45,1"});

    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Without --log-dir the file goes to the data folder's "logs".
    const QString logFile = LogFileOf(result);
    // Without --log-dir, the XDG_DATA_HOME that RunCli sets puts the file under
    // CliDataHome()/olvek-merge-cli/logs/.
    EXPECT_TRUE(logFile.startsWith(CliDataHome() + QStringLiteral("/olvek-merge-cli/logs/")))
        << logFile.toStdString();
    // endsWith, not equality: a file in the shared data folder may hold text before this run's
    // output, and only its end must match.
    EXPECT_TRUE(ReadFile(logFile).endsWith(result.out));
    // Standard error is exactly two lines: the log file path, then the success box. The box is not
    // part of the log.
    EXPECT_EQ(result.err,
              QStringLiteral("Log file: ") + logFile + QStringLiteral("\n成功: 合区成功完成\n"));
    const QStringList log = LogMessages(result);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.front(), QStringLiteral("开始检查参数设置..."));
    // The connection test logs the sub partition's config file path, built from the folder with
    // its separator.
    EXPECT_TRUE(log.contains(QStringLiteral("测试数据库链接:") + scene.sub.folder +
                             QStringLiteral("Trel200/DBConfig.xml")));
    // This line is expected because the scene puts the two partitions in separate databases.
    EXPECT_TRUE(log.contains(
        QStringLiteral("发现子分区 [2] 和 主分区 [1] 不在同一个库中, 需要合并 account 表")));
    // The run's report follows its last line.
    ASSERT_GE(log.size(), 3);
    // The merge-complete line is third from last; one line sits between it and the report.
    EXPECT_EQ(log[log.size() - 3], QStringLiteral("合并完成"));
    // Characters stay 2 -> 2 because the sub's character is added and the level-10 one is dropped.
    // Guilds go 1 -> 2 because the sub's guild joins the main's.
    EXPECT_EQ(log.back(), QStringLiteral("合并报告: 主分区 [1] 区 角色 2 -> 2 个, 行会 1 -> 2 个"));
    // --delete-below 45,1 left the level-10 character out.
    EXPECT_EQ(scene.MainCharacters(), (QStringList{"10000000001", "20000000001"}));
}

// A CSV asked for is written once the run reached its loop: a refused run
// writes none, a run failing in its loop the header alone (it renamed
// nothing). A dry run changes no table, whatever its end.
TEST(CliRun, RefusalsExitOneAndFailuresExitTwo) {
    // This is the refusal given when the main servers row already lists partition 2; the guard
    // case sets mergedServers to '2,'.
    const QString guard =
        QStringLiteral("主分区 servers.mergedServers 显示已经合并过[2]区数据了, 禁止重复合区。");
    const QString failureBox = QStringLiteral("错误: 合区失败,请将错误日志反馈给技术人员。\n");
    // A run that fails inside its loop ends with this report. Nothing has been added yet, so both
    // counts are unchanged: characters 2 -> 2 and guilds 1 -> 1.
    const QString loopReport =
        QStringLiteral("合并报告: 主分区 [1] 区 角色 2 -> 2 个, 行会 1 -> 1 个");
    // A CSV holding only its header line, CRLF-terminated, means the run recorded no rename.
    const QByteArray headerOnly(
        "\xEF\xBB\xBFsrcServerId,targetServerId,type,src,target,isUUID\r\n");
    // Gives the sub partition a character with the same id as the main's first one, which makes
    // the merge fail inside its partition loop.
    const auto idInBoth = [](Scene& scene) {
        scene.db.AddCharacter(scene.sub, 10000000001, QStringLiteral("bob"), QStringLiteral("Bob"));
    };
    // Each case arranges a fresh Scene and runs a merge with its own log folder and CSV path. It
    // then states what the run must print and leave behind. An empty err means nothing follows the
    // log file line.
    struct Case {
        const char* what;
        std::function<void(Scene&)> arrange;
        bool subIsMain = false;  // --sub names the main folder
        bool dryRun = false;
        int exitCode = 0;
        QString err = {};      // standard error after the log file; "{main}": the main database
        QString lastLog = {};  // the start of the last log line
        std::optional<QByteArray> csv = {};  // none: no file
    };
    // The cases run in the order of how far each run gets: parameter check, connection test,
    // guard, table lock, preparation, then the loop.
    const Case cases[] = {
        {.what = "parameter check",
         .arrange = [](Scene&) {},
         .subIsMain = true,
         .exitCode = 1,
         .err = QStringLiteral("错误: 子分区和主分区存在相同的路径配置,请检查\n"),
         .lastLog = QStringLiteral("开始检查参数设置...")},
        {.what = "connection test",
         .arrange =
             [](Scene& scene) {
                 // Only the sub partition's config gets a wrong password, so just that connection
                 // test fails and the run exits 1.
                 olvek::test::PartitionSettings settings =
                     scene.db.SettingsFor(2, scene.sub.database);
                 settings.password = QStringLiteral("not-the-password");
                 olvek::test::WritePartitionConfig(scene.sub.folder, settings);
             },
         .exitCode = 1,
         .lastLog = QStringLiteral("数据连接测试失败...")},
        {.what = "already-merged guard",
         .arrange =
             [](Scene& scene) {
                 // Setting mergedServers to '2,' marks partition 2 as already merged into 1, which
                 // trips the guard.
                 scene.db.Exec(
                     scene.main.database,
                     QStringLiteral("UPDATE servers SET mergedServers='2,' WHERE serverId=1"));
             },
         .exitCode = 1,
         .err = QStringLiteral("错误: ") + guard + '\n',
         .lastLog = guard},
        {.what = "a live table written by an open transaction",
         .arrange =
             [](Scene& scene) {
                 // The transaction is left uncommitted, so its write on guilds_1 is still pending
                 // when the CLI tries to lock the table.
                 scene.db.Exec(scene.main.database, QStringLiteral("START TRANSACTION"));
                 scene.db.Exec(scene.main.database,
                               QStringLiteral("UPDATE guilds_1 SET aurae = 1"));
             },
         .exitCode = 1,
         .err = QStringLiteral("错误: 数据表 {main}.guilds_1 正被其他会话使用,无法锁定。"
                               "请先停止使用该数据库的游戏服务器和工具。\n"),
         .lastLog = QStringLiteral("数据表 {main}.guilds_1 正被其他会话使用")},
        {.what = "preparation error, before the loop (the main partition's guilds are a view)",
         .arrange =
             [](Scene& scene) {
                 // Replacing guilds_1 with a view over the same rows lets the checks pass but
                 // fails the preparation. The run then exits 2 and logs that it is dropping its
                 // temporary tables.
                 scene.db.Exec(scene.main.database,
                               QStringLiteral("RENAME TABLE guilds_1 TO guilds_away"));
                 scene.db.Exec(scene.main.database,
                               QStringLiteral("CREATE VIEW guilds_1 AS SELECT * FROM guilds_away"));
             },
         .exitCode = 2,
         .err = failureBox,
         .lastLog = QStringLiteral("[异常] 停止合区工作,删除临时数据表:")},
        {.what = "partition loop (a character id in both)",
         .arrange = idInBoth,
         .exitCode = 2,
         .err = failureBox,
         .lastLog = loopReport,
         .csv = headerOnly},
        {.what = "partition loop of a dry run",
         .arrange = idInBoth,
         .dryRun = true,
         .exitCode = 2,
         .err = failureBox,
         .lastLog = loopReport,
         .csv = headerOnly},
    };
    // Every case starts from a fresh Scene, so no case inherits another case's changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        c.arrange(scene);
        // The main table names from before the run, compared afterwards to show that a refused or
        // dry run made no table and left none behind.
        const QStringList mainTables = scene.db.Tables(scene.main.database);
        const LogFolder logs;
        const QTemporaryDir csvFolder;
        const QString csvPath = csvFolder.filePath(QStringLiteral("renames.csv"));
        // These folders keep their trailing separators, unlike the Typed forms used elsewhere.
        QStringList arguments = {
            "--main",        scene.main.folder,
            "--sub",         c.subIsMain ? scene.main.folder : scene.sub.folder,
            "--log-dir",     logs.path(),
            "--renames-csv", csvPath};
        if (c.dryRun) {
            arguments << "--dry-run";
        }
        const CliResult result = RunCli(arguments);

        EXPECT_EQ(result.exitCode, c.exitCode);
        // The log file first, then the box; the file holds what the run logged.
        const QString logFile = QStringLiteral("Log file: ") + logs.File() + '\n';
        ASSERT_TRUE(result.err.startsWith(logFile)) << result.err.toStdString();
        const QString box = result.err.mid(logFile.size());
        // {main} is replaced with this Scene's main database name, because that name differs from
        // Scene to Scene.
        EXPECT_EQ(box, QString(c.err).replace(QStringLiteral("{main}"), scene.main.database));
        // An empty expected box means no line after the log file line; any other box is exactly
        // one line.
        EXPECT_EQ(box.count('\n'), c.err.isEmpty() ? 0 : 1);
        // With a log folder of its own, the file can be compared for equality with standard
        // output.
        EXPECT_EQ(ReadFile(logs.File()), result.out);
        const QStringList log = LogMessages(result);
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.back().startsWith(
            QString(c.lastLog).replace(QStringLiteral("{main}"), scene.main.database)))
            << log.back().toStdString();
        // Every case, whether refused, failed or dry, must leave the main partition's characters
        // as they were seeded.
        EXPECT_EQ(scene.MainCharacters(), (QStringList{"10000000001", "10000000002"}));
        QFile csv(csvPath);
        if (c.csv) {
            ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
            EXPECT_EQ(csv.readAll(), *c.csv);
        } else {
            EXPECT_FALSE(csv.exists());
        }
        // Refusals (exit 1) create nothing, and a dry run must not leave what it made. So the main
        // table list is unchanged and the sub database holds no table whose name contains _temp.
        // Non-dry exit-2 runs are not checked here.
        if (c.dryRun || c.exitCode == 1) {  // nothing made, or nothing left
            EXPECT_EQ(scene.db.Tables(scene.main.database), mainTables);
            EXPECT_TRUE(
                scene.db.Tables(scene.sub.database).filter(QStringLiteral("_temp")).isEmpty());
        }
    }
}

TEST(CliRun, DryRunChangesNothingAndItsCsvIsWhatTheRealRunRecords) {
    Scene scene;
    QTemporaryDir folder;
    const QString dryCsv = folder.filePath(QStringLiteral("dry.csv"));
    const QString realCsv = folder.filePath(QStringLiteral("real.csv"));
    const QStringList tablesBefore = scene.db.Tables(scene.main.database);

    const CliResult dry = RunCli({"--main", Typed(scene.main), "--sub", Typed(scene.sub),
                                  "--dry-run", "--renames-csv", dryCsv});
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    // LogFileOf checks the form of the first line; the whole of standard error must be that line
    // plus the dry-run box.
    EXPECT_EQ(dry.err, QStringLiteral("Log file: ") + LogFileOf(dry) +
                           QStringLiteral("\n预演: 预演完成,未修改任何数据\n"));
    EXPECT_TRUE(LogMessages(dry).contains(QStringLiteral("预演完成,未修改任何数据")));
    // mergedServers must still be NULL, so the dry run did not record the merge in the main
    // servers row.
    EXPECT_EQ(scene.db.Tables(scene.main.database), tablesBefore);
    EXPECT_EQ(scene.db.Value(scene.main.database,
                             QStringLiteral("SELECT mergedServers IS NULL FROM servers WHERE "
                                            "serverId = 1")),
              QStringLiteral("1"));

    // The real run merges the same untouched scene, so its CSV can be compared byte for byte with
    // the dry run's.
    const CliResult real =
        RunCli({"--main", Typed(scene.main), "--sub", Typed(scene.sub), "--renames-csv", realCsv});
    EXPECT_EQ(real.exitCode, 0) << real.err.toStdString();
    QFile dryFile(dryCsv);
    QFile realFile(realCsv);
    ASSERT_TRUE(dryFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(realFile.open(QIODevice::ReadOnly));
    const QByteArray csv = dryFile.readAll();
    EXPECT_EQ(csv, realFile.readAll());
    // Each row renames something from server 2 into server 1. Type 1 turns the account alice into
    // alice1; types 2 and 3 give the clashing character and guild names an S2. prefix. isUUID is 0
    // in every row.
    EXPECT_EQ(csv, QByteArray("\xEF\xBB\xBFsrcServerId,targetServerId,type,src,target,isUUID\r\n"
                              "2,1,1,alice,alice1,0\r\n"
                              "2,1,2,\xE5\xBC\xA0\xE4\xB8\x89,S2.\xE5\xBC\xA0\xE4\xB8\x89,0\r\n"
                              "2,1,3,\xE5\xA4\xA9\xE4\xB8\x8B,S2.\xE5\xA4\xA9\xE4\xB8\x8B,0\r\n"));
}

// Merge, list, restore: the listed backup comes back, the log lines are in
// the file, and a restore of a suffix whose backups are gone is refused.
// The TLS options reach every connection of a merge, a restore and a
// listing: the test server offers no TLS, so requiring it refuses each.
TEST(CliRun, TlsOptionsReachEveryKindOfRun) {
    Scene scene;
    // The main partition's login settings; the expected refusal names their host and port.
    const olvek::test::PartitionSettings login = scene.db.SettingsFor(1, scene.main.database);
    const QString refusal =
        QStringLiteral("数据库服务器 %1:%2 未提供 TLS 加密连接").arg(login.host).arg(login.port);
    const QStringList require = {"--tls-mode", "require", "--main", Typed(scene.main)};
    // A merge, a restore and a listing each run with --tls-mode require. Each must exit 1, and the
    // refusal may appear on either stream, so both are searched together.
    for (const QStringList& run : {require + QStringList{"--sub", Typed(scene.sub)},
                                   require + QStringList{"--restore", "2026_12_13"},
                                   require + QStringList{"--list-backups"}}) {
        SCOPED_TRACE(run.join(' ').toStdString());
        const CliResult result = RunCli(run);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE((result.out + result.err).contains(refusal))
            << (result.out + result.err).toStdString();
    }
    // None of the refused runs changed the main partition.
    EXPECT_EQ(scene.MainCharacters(), (QStringList{"10000000001", "10000000002"}));

    const CliResult plain = RunCli({"--main", Typed(scene.main), "--sub", Typed(scene.sub)});
    EXPECT_EQ(plain.exitCode, 0);
    // The plain merge must log exactly two lines saying a connection is not encrypted.
    EXPECT_EQ(LogMessages(plain).filter(QStringLiteral(": TLS 未加密")).size(), 2);
}

TEST(CliRun, ListsAndRestoresBackups) {
    Scene scene;
    // A folder without a partition config is refused with exit 1. Its error is the first thing on
    // standard error, with no log file line before it.
    const CliResult noPartition = RunCli({"--list-backups", "--main", scene.db.FolderPath("none")});
    EXPECT_EQ(noPartition.exitCode, 1);
    EXPECT_TRUE(noPartition.err.startsWith(QStringLiteral("错误: 主分区配置文件不存在:")))
        << noPartition.err.toStdString();
    const QStringList list = {"--list-backups", "--main", Typed(scene.main)};
    // Before any merge, the listing prints nothing at all.
    EXPECT_EQ(RunCli(list).out, QString());
    // One real merge creates one backup set; its suffix is read from the backup tables of
    // players_1.
    ASSERT_EQ(RunCli({"--main", Typed(scene.main), "--sub", Typed(scene.sub)}).exitCode, 0);
    const QStringList backups =
        scene.db.BackupSuffixes(scene.main.database, QStringLiteral("players_1"));
    ASSERT_EQ(backups.size(), 1);
    const QString backup = backups[0];

    const CliResult listed = RunCli(list);
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.err, QString());
    // One line per backup: its suffix, the four backed-up tables, none missing, and the pre-merge
    // counts of 2 characters and 1 guild.
    EXPECT_EQ(listed.out,
              backup + QStringLiteral(" tables=players_1,guilds_1,merge_rename,servers "
                                      "missing=- characters=2 guilds=1 mergedServers=\n"));

    const LogFolder logs;
    const CliResult restored =
        RunCli({"--restore", backup, "--main", Typed(scene.main), "--log-dir", logs.path()});
    EXPECT_EQ(restored.exitCode, 0);
    EXPECT_EQ(restored.err, QStringLiteral("Log file: ") + logs.File() +
                                QStringLiteral("\n成功: 恢复备份成功完成\n"));
    EXPECT_EQ(ReadFile(logs.File()), restored.out);
    const QStringList log = LogMessages(restored);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.front(), QStringLiteral("开始恢复备份: ") + backup);
    EXPECT_EQ(log.back(), QStringLiteral("恢复完成"));
    // The restore brings back the two original characters, and the listing is empty again, so the
    // restore removes the backup tables it used.
    EXPECT_EQ(scene.MainCharacters(), (QStringList{"10000000001", "10000000002"}));
    EXPECT_EQ(RunCli(list).out, QString());

    // Restoring the same suffix again fails because its tables are gone. The error is the second
    // line of standard error, after the log file line, and it names all four tables.
    const CliResult again = RunCli({"--restore", backup, "--main", Typed(scene.main)});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.errLines().value(1),
              QStringLiteral("错误: 备份数据表不存在: players_1_bak_%1, guilds_1_bak_%1, "
                             "merge_rename_bak_%1, servers_bak_%1")
                  .arg(backup));
}

// Backups as an operator may find them: one whose tables are partly gone,
// and ten or more of one day, the tenth listed after the ninth.
TEST(CliRun, ListsPartialBackupsAndTenOrMoreOfOneDayInOrder) {
    Scene scene;
    // Creates one backup table for a suffix. The servers copy takes the live table's columns; the
    // others are empty one-column tables, so they list with counts of 0.
    const auto backUp = [&scene](const QString& table, const QString& suffix) {
        // The listing reads the server rows' backup by its columns, the
        // others by their row counts.
        scene.db.Exec(scene.main.database,
                      table == QLatin1String("servers")
                          ? QStringLiteral("CREATE TABLE servers_bak_%1 LIKE servers").arg(suffix)
                          : QStringLiteral("CREATE TABLE %1_bak_%2 (id INT)").arg(table, suffix));
    };
    // The suffixes are created out of order, so the listing must sort them itself.
    for (const char* suffix :
         {"2026_12_13_10", "2026_12_14", "2026_12_13_9", "2026_12_13", "2026_12_13_2"}) {
        for (const char* table : {"players_1", "guilds_1", "merge_rename", "servers"}) {
            backUp(QLatin1String(table), QLatin1String(suffix));
        }
    }
    // A backup with only merge_rename lists the other three tables as missing and shows dashes for
    // the counts it cannot read.
    backUp(QStringLiteral("merge_rename"), QStringLiteral("2026_12_12"));

    const CliResult listed = RunCli({"--list-backups", "--main", Typed(scene.main)});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.err, QString());
    const QString complete = QStringLiteral(
        " tables=players_1,guilds_1,merge_rename,servers missing=- characters=0 guilds=0 "
        "mergedServers=");
    // A bare day sorts before its numbered suffixes, and numbered ones sort by number: _9 comes
    // before _10, which text order would reverse.
    EXPECT_EQ(
        listed.outLines(),
        (QStringList{QStringLiteral("2026_12_12 tables=merge_rename "
                                    "missing=players_1,guilds_1,servers characters=- "
                                    "guilds=- mergedServers=-"),
                     "2026_12_13" + complete, "2026_12_13_2" + complete, "2026_12_13_9" + complete,
                     "2026_12_13_10" + complete, "2026_12_14" + complete}));
}

TEST(CliRun, AnUnwritableLogFolderDoesNotStopTheMerge) {
    Scene scene;
    QTemporaryDir temp;
    // A regular file is created here, so no folder can be made beneath it.
    QFile blocker(temp.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // This log folder path runs through that file, so creating the folder fails.
    const QString folder = blocker.fileName() + QStringLiteral("/logs");

    const CliResult result =
        RunCli({"--main", Typed(scene.main), "--sub", Typed(scene.sub), "--log-dir", folder});

    EXPECT_EQ(result.exitCode, 0);
    // The write failure takes the place of the Log file line, and the success box follows it.
    const QStringList err = result.errLines();
    ASSERT_EQ(err.size(), 2) << result.err.toStdString();
    EXPECT_TRUE(err[0].startsWith(QStringLiteral("Cannot write the log file ") + folder + '/'))
        << err[0].toStdString();
    EXPECT_EQ(err[1], QStringLiteral("成功: 合区成功完成"));
    EXPECT_TRUE(LogMessages(result).contains(QStringLiteral("合并完成")));
    // Without --delete-below every character is merged, so the sub's one character joins the
    // main's two.
    EXPECT_EQ(scene.MainCharacters(), (QStringList{"10000000001", "10000000002", "20000000001"}));
}

}  // namespace
}  // namespace olvek::cli::test
