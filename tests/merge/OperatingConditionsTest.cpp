// Whole runs under the conditions real partitions run under, with the
// partitions' own logins (no global right): tables upgraded in another
// column order, sessions and writers still connected, two runs at once, one
// server reached under two names, a server that closes idle sessions soon,
// tables every partition of a database shares, other character sets. Each
// ends as a careful operator expects: merged right, or refused or failed
// with nothing lost.
#include "db/uDBEngine.h"
#include "merge/record/LogFile.h"
#include "merge/record/RenameLog.h"
#include "merge/restore/RestoreRun.h"
#include "merge/run/MergeRun.h"
#include "tests/merge/MergeFixture.h"
#include "tests/merge/OwnServer.h"
#include "tests/support/TestMySql.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <QThread>

#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

class Conditions {
public:
    Conditions() : scene(test::BuildMergeScene(fixture)) {
        frontEnd.mainFolder = scene.mainFolder;
        frontEnd.subFolders = scene.subFolders;
    }
    ~Conditions() {
        for (std::thread* thread : {&writer, &tool}) {
            if (thread->joinable()) {
                thread->join();
            }
        }
        for (const auto& undo : atEnd) {
            undo();
        }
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
    // Writes a case sends while the run goes on, each on a thread of its own.
    std::thread writer;
    std::thread tool;
    // What a case changed on the server beyond its databases, undone at the end.
    std::vector<std::function<void()>> atEnd;
};

// A new connection with `database` as its current database, as the test
// server's administrator or, given `partition`, as the partitions' login.
std::unique_ptr<db::TDBManager> SessionOn(const QString& database,
                                          const test::PartitionSettings* partition = nullptr) {
    const test::MySqlServer& server = test::testMySqlServer();
    return db::CreateDBManager(QStringLiteral("MySQL"), server.host, database,
                               partition ? partition->user : server.user,
                               partition ? partition->password : server.password, server.port);
}

// Gives `partition` another name of the test server: "localhost" reaches it
// through its socket (MYSQL_UNIX_PORT).
void ConfigureHost(Conditions& c, const test::TestPartition& partition, const QString& host) {
    test::PartitionSettings settings =
        c.fixture.SettingsFor(partition.serverId, partition.database);
    settings.host = host;
    test::WritePartitionConfig(partition.folder, settings);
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

// A tool's FLUSH TABLES of the main partition's characters, then a game's
// write behind it, both held back by the run.
void QueueFlushThenWrite(Conditions& c) {
    const QString players = test::SqlIdentifier(c.scene.mainDb) + ".players_5";
    test::StartLateTool(c.tool, test::testMySqlServer(), {"FLUSH TABLES " + players});
    test::StartLateWriter(c.writer, test::testMySqlServer(),
                          "UPDATE " + players + " SET nGold = 778 WHERE playerId = 50000000001");
}

// A tool's write held back by the run went into the live table once the run
// had failed before its swap.
void WroteIntoTheLiveTable(Conditions& c, const QStringList&) {
    c.tool.join();
    if (c.writer.joinable()) {
        c.writer.join();
    }
    EXPECT_EQ(c.Main("SELECT nGold FROM players_5 WHERE playerId = 50000000001"), "778");
    EXPECT_TRUE(c.fixture.BackupSuffixes(c.scene.mainDb, "players_5").isEmpty());
}

// A write to sub-partition 3 held back by the run went into its table once
// the run had failed before its swap, and the partition is still unmerged.
void WroteIntoTheUnmergedSubPartition(Conditions& c, const QStringList&) {
    c.tool.join();
    EXPECT_EQ(c.Sub("SELECT nGold FROM players_3 WHERE playerId = 30000000001"), "781");
    EXPECT_EQ(c.Main("SELECT COUNT(*) FROM players_5"), "4");
    EXPECT_EQ(c.Main("SELECT mergedServers FROM servers WHERE serverId = 5"), "5,");
}

// A session of the administrator on the main database: only a login with
// PROCESS sees it.
void OpenAdministratorSession(Conditions& c) {
    c.otherSession = SessionOn(c.scene.mainDb);
    c.otherSessionId = ConnectionId(*c.otherSession);
}

// The run found that session, and did not log that its login lacks PROCESS.
void SawEverySession(Conditions& c, const QStringList& before) {
    EXPECT_FALSE(c.Everything().contains("PROCESS"));
    c.otherSession.reset();
    NothingChanged(c, before);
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
    {"an idle session of the partitions' login refuses every kind of run",
     [](Conditions& c) {
         const test::PartitionSettings login = c.fixture.SettingsFor(5, c.scene.mainDb);
         c.otherSession = SessionOn(c.scene.mainDb, &login);
         c.otherSessionId = ConnectionId(*c.otherSession);
     },
     TRunKind::DryRun, "", nullptr, TRunOutcome::Refused, "数据库 {main} 仍有其他连接:{session} ",
     [](Conditions& c, const QStringList& before) {
         const QString login = c.fixture.SettingsFor(5, c.scene.mainDb).user;
         EXPECT_TRUE(c.frontEnd.lines.contains(
             QStringLiteral("登录 %1 没有 PROCESS 权限,只检查该登录的连接").arg(login)));
         c.otherSession.reset();
         NothingChanged(c, before);
     }},
    {"a login with PROCESS sees the sessions of other logins",
     [](Conditions& c) {
         c.fixture.GrantGlobal(QStringLiteral("PROCESS"));
         OpenAdministratorSession(c);
     },
     TRunKind::DryRun, "", nullptr, TRunOutcome::Refused, "数据库 {main} 仍有其他连接:{session} ",
     SawEverySession},
    {"a login with PROCESS through its role sees the sessions of other logins",
     [](Conditions& c) {
         const QString login = "'" + c.fixture.SettingsFor(5, c.scene.mainDb).user + "'@'%'";
         const QString role = QStringLiteral("olvek_process_role");
         for (const QString& sql :
              {"DROP ROLE IF EXISTS " + role, "CREATE ROLE " + role,
               "GRANT PROCESS ON *.* TO " + role, "GRANT " + role + " TO " + login,
               "SET DEFAULT ROLE " + role + " FOR " + login}) {
             c.fixture.Exec(QStringLiteral("mysql"), sql);
         }
         c.atEnd.push_back(
             [&c, role] { c.fixture.Exec(QStringLiteral("mysql"), "DROP ROLE " + role); });
         OpenAdministratorSession(c);
     },
     TRunKind::DryRun, "", nullptr, TRunOutcome::Refused, "数据库 {main} 仍有其他连接:{session} ",
     SawEverySession},
    {"an open transaction on a live table refuses the run before anything is made",
     [](Conditions& c) {
         c.otherSession = SessionOn(QStringLiteral("mysql"));
         c.otherSession->BeginTran();
         c.otherSession->ExecSQL("UPDATE " + test::SqlIdentifier(c.scene.mainDb) +
                                 ".players_5 SET nGold = 7 WHERE playerId = 50000000001");
     },
     TRunKind::Merge, "", nullptr, TRunOutcome::Refused,
     "数据表 {main}.players_5 正被其他会话使用,无法锁定。请先停止使用该数据库的游戏服务器和工具。",
     [](Conditions& c, const QStringList& before) {
         c.otherSession->RollbackTran();
         c.otherSession.reset();
         NothingChanged(c, before);
     }},
    {"a writer that begins after the gates waits, then writes into the new live table",
     [](Conditions&) {}, TRunKind::Merge, "preparation",
     [](Conditions& c) {
         test::StartLateWriter(c.writer, test::testMySqlServer(),
                               "UPDATE " + test::SqlIdentifier(c.scene.mainDb) +
                                   ".players_5 SET nGold = 777 WHERE playerId = 50000000001");
     },
     TRunOutcome::Success, "合区成功完成",
     [](Conditions& c, const QStringList&) {
         c.writer.join();
         const QStringList backups = c.fixture.BackupSuffixes(c.scene.mainDb, "players_5");
         ASSERT_EQ(backups.size(), 1);
         EXPECT_EQ(c.Main("SELECT nGold FROM players_5 WHERE playerId = 50000000001"), "777");
         EXPECT_EQ(c.Main("SELECT COUNT(*) FROM players_5"), "10");
         EXPECT_EQ(
             c.Main("SELECT COUNT(*) FROM players_5_bak_" + backups[0] + " WHERE nGold = 777"),
             "0");
     }},
    {"a writer to a sub-partition's live table waits until a dry run ends", [](Conditions&) {},
     TRunKind::DryRun, "guilds",
     [](Conditions& c) {
         test::StartLateWriter(c.writer, test::testMySqlServer(),
                               "UPDATE " + test::SqlIdentifier(c.scene.mainDb) +
                                   ".players_2 SET nGold = 1 WHERE playerId = 20000000001");
     },
     TRunOutcome::Success, "预演完成,未修改任何数据",
     [](Conditions& c, const QStringList&) {
         c.writer.join();
         EXPECT_EQ(c.Main("SELECT nGold FROM players_2 WHERE playerId = 20000000001"), "1");
     }},
    {"a tool's write lock queued right before the swap fails the run before it", [](Conditions&) {},
     TRunKind::Merge, "rename",
     [](Conditions& c) {
         const QString players = test::SqlIdentifier(c.scene.mainDb) + ".players_5";
         test::StartLateTool(c.tool, test::testMySqlServer(),
                             {"LOCK TABLES " + players + " WRITE",
                              "UPDATE " + players + " SET nGold = 778 WHERE playerId = 50000000001",
                              "UNLOCK TABLES"});
     },
     TRunOutcome::Failed,
     "数据表 {main}.players_5 上有其他会话在等待锁,无法完成切换。请先停止使用该数据库的游戏服务器和"
     "工具。",
     WroteIntoTheLiveTable},
    {"FLUSH TABLES of a swapped table queued during the copy, then a game's write: the run fails",
     [](Conditions&) {}, TRunKind::Merge, "preparation", QueueFlushThenWrite, TRunOutcome::Failed,
     "合区期间有其他会话在等待合区正在读取的数据表(LOCK TABLES … WRITE、FLUSH TABLES "
     "或修改表结构),读取等待超过 10 秒被中止。",
     WroteIntoTheLiveTable},
    {"FLUSH TABLES of a swapped table queued right before the swap fails the run before it",
     [](Conditions&) {}, TRunKind::Merge, "rename", QueueFlushThenWrite, TRunOutcome::Failed,
     "数据表 {main}.players_5 上有其他会话在等待锁,无法完成切换。", WroteIntoTheLiveTable},
    {"a sub-partition's game server that connects during the run fails it before the swap",
     [](Conditions&) {}, TRunKind::Merge, "guilds",
     [](Conditions& c) {
         const test::PartitionSettings login = c.fixture.SettingsFor(3, c.scene.subDb);
         test::StartLateTool(c.tool, test::testMySqlServer(),
                             {"UPDATE players_3 SET nGold = 781 WHERE playerId = 30000000001"},
                             c.scene.subDb, &login);
     },
     TRunOutcome::Failed, "数据库 {sub} 仍有其他连接:", WroteIntoTheUnmergedSubPartition},
    {"a write to a sub-partition's table queued during the run fails it before the swap",
     [](Conditions&) {}, TRunKind::Merge, "guilds",
     [](Conditions& c) {
         test::StartLateWriter(c.tool, test::testMySqlServer(),
                               "UPDATE " + test::SqlIdentifier(c.scene.subDb) +
                                   ".players_3 SET nGold = 781 WHERE playerId = 30000000001");
     },
     TRunOutcome::Failed, "子分区数据表 {sub}.players_3 上有会话在等待写入,子分区的数据仍在变化。",
     WroteIntoTheUnmergedSubPartition},
    // A write lock asked for at the last instant before the rename waits
    // behind it all the same: the server grants a rename first.
    {"a tool's write lock asked for right before the rename writes into the new live table",
     [](Conditions&) {}, TRunKind::Merge, "swap checked",
     [](Conditions& c) {
         const QString guilds = test::SqlIdentifier(c.scene.mainDb) + ".guilds_5";
         test::StartLateTool(c.tool, test::testMySqlServer(),
                             {"LOCK TABLES " + guilds + " WRITE",
                              "UPDATE " + guilds + " SET buildPoint = 777", "UNLOCK TABLES"});
     },
     TRunOutcome::Success, "合区成功完成",
     [](Conditions& c, const QStringList&) {
         c.tool.join();
         EXPECT_EQ(c.Main("SELECT COUNT(*) FROM guilds_5 WHERE buildPoint <> 777"), "0");
         const QStringList backups = c.fixture.BackupSuffixes(c.scene.mainDb, "guilds_5");
         ASSERT_EQ(backups.size(), 1);
         EXPECT_EQ(
             c.Main("SELECT COUNT(*) FROM guilds_5_bak_" + backups[0] + " WHERE buildPoint = 777"),
             "0");
     }},
    // The one request that can come between the swap's last look and the
    // rename's own and go first: one of the rename's kind. What it did to the
    // table that became the backup fails the run.
    {"a table change that comes between the swap's last look and the rename fails the run",
     [](Conditions&) {}, TRunKind::Merge, "swap checked",
     [](Conditions& c) {
         test::StartLateTool(
             c.tool, test::testMySqlServer(),
             {"TRUNCATE TABLE " + test::SqlIdentifier(c.scene.mainDb) + ".guilds_5"});
     },
     TRunOutcome::Failed,
     "[异常] 合区已完成切换,但切换时有其他会话写入了数据表 "
     "{main}.guilds_5,这些写入只在其备份表中。",
     [](Conditions& c, const QStringList&) {
         c.tool.join();
         EXPECT_EQ(c.Main("SELECT COUNT(*) FROM guilds_5"), "5");
     }},
    {"a write to a sub-partition's table queued at the swap is told with the success",
     [](Conditions&) {}, TRunKind::Merge, "rename",
     [](Conditions& c) {
         test::StartLateWriter(c.tool, test::testMySqlServer(),
                               "UPDATE " + test::SqlIdentifier(c.scene.subDb) +
                                   ".players_3 SET nGold = 781 WHERE playerId = 30000000001");
     },
     TRunOutcome::Success,
     "合区成功完成,但子分区数据表 {sub}.players_3 上有会话在等待写入:该写入将进入已合并的子分区,"
     "不会出现在合并后的数据中。",
     [](Conditions& c, const QStringList&) {
         c.tool.join();
         EXPECT_EQ(c.Sub("SELECT nGold FROM players_3 WHERE playerId = 30000000001"), "781");
         EXPECT_EQ(c.Main("SELECT COUNT(*) FROM players_5"), "10");
     }},
    {"a transaction that read a swapped table before the locks fails the run at the swap's "
     "deadline",
     [](Conditions& c) {
         c.otherSession = SessionOn(QStringLiteral("mysql"));
         c.otherSession->BeginTran();
         QStringList rows;
         c.otherSession->QueryValues(
             "SELECT COUNT(*) FROM " + test::SqlIdentifier(c.scene.mainDb) + ".players_5", rows);
     },
     TRunKind::Merge, "", nullptr, TRunOutcome::Failed,
     "切换数据表时等待数据表 {main}.players_5 的锁超过 10 秒,没有任何数据表被改名。",
     [](Conditions& c, const QStringList&) {
         // The game's tables are free at once: a write does not wait.
         c.fixture.Exec(c.scene.mainDb,
                        "SET STATEMENT lock_wait_timeout = 1 FOR UPDATE players_5 SET nGold = "
                        "nGold WHERE playerId = 50000000001");
         c.otherSession->RollbackTran();
         c.otherSession.reset();
         EXPECT_TRUE(c.fixture.BackupSuffixes(c.scene.mainDb, "players_5").isEmpty());
         EXPECT_EQ(c.Main("SELECT COUNT(*) FROM players_5"), "4");
         EXPECT_EQ(c.Main("SELECT mergedServers FROM servers WHERE serverId = 5"), "5,");
     }},
    {"a server that closes idle sessions after 3 s does not end a longer run",
     [](Conditions& c) {
         const QString was = c.Main("SELECT @@GLOBAL.wait_timeout");
         c.fixture.Exec(QStringLiteral("mysql"), "SET GLOBAL wait_timeout = 3");
         c.atEnd.push_back([&c, was] {
             c.fixture.Exec(QStringLiteral("mysql"), "SET GLOBAL wait_timeout = " + was);
         });
     },
     TRunKind::Merge, "check", [](Conditions&) { QThread::msleep(4500); }, TRunOutcome::Success,
     "合区成功完成", nullptr},
    {"main partition at 127.0.0.1, sub-partitions at localhost: one server",
     [](Conditions& c) {
         ConfigureHost(c, c.scene.sub2, QStringLiteral("localhost"));
         ConfigureHost(c, c.scene.sub3, QStringLiteral("localhost"));
     },
     TRunKind::Merge, "", nullptr, TRunOutcome::Success, "合区成功完成",
     [](Conditions& c, const QStringList&) {
         EXPECT_FALSE(c.Everything().contains("开始迁移子分区"));
         EXPECT_EQ(c.Main("SELECT COUNT(*) FROM players_5"), "10");
     }},
    {"main partition at localhost, a sub-partition in its database at 127.0.0.1",
     [](Conditions& c) { ConfigureHost(c, c.scene.main, QStringLiteral("localhost")); },
     TRunKind::Merge, "", nullptr, TRunOutcome::Success, "合区成功完成",
     [](Conditions& c, const QStringList&) {
         EXPECT_EQ(c.Main("SELECT COUNT(*) FROM players_5"), "10");
     }},
    {"a second run while one goes on is refused", [](Conditions&) {}, TRunKind::Merge,
     "preparation",
     [](Conditions& c) {
         test::TRecordingFrontEnd second;
         second.mainFolder = c.scene.mainFolder;
         second.subFolders = c.scene.subFolders;
         EXPECT_EQ(TMergeRun(second, second.Request(), TRunKind::DryRun).Run().outcome,
                   TRunOutcome::Refused);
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
    TMergeRun run(c.frontEnd, c.frontEnd.Request(), theCase.kind);
    if (theCase.atStep) {
        test::CallOnceAt(run, theCase.step, [&] { theCase.atStep(c); });
    }
    EXPECT_EQ(run.Run().outcome, theCase.outcome) << c.Everything().toStdString();
    const QString shows = QString(theCase.shows)
                              .replace("{main}", c.scene.mainDb)
                              .replace("{sub}", c.scene.subDb)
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
    c.fixture.Exec(c.scene.mainDb,
                   QString(LoadMergeRenameScript()).replace("%s", kMergeRenameTable));
    c.fixture.Exec(c.scene.mainDb,
                   "INSERT INTO merge_rename (srcServerId, targetServerId, src, target, type, "
                   "isUUID) VALUES (9, 2, 'a', 'S9.a', 2, 0), (9, 2, 'b', 'S9.b', 2, 0)");
    c.frontEnd.subFolders = {c.scene.sub3.folder};
    ASSERT_EQ(TMergeRun(c.frontEnd, c.frontEnd.Request()).Run().outcome, TRunOutcome::Success);
    const QString suffix = c.Main(
        "SELECT SUBSTRING(table_name, 15) FROM information_schema.tables WHERE "
        "table_schema = DATABASE() AND table_name LIKE 'players\\_5\\_bak\\_%'");
    ASSERT_FALSE(suffix.isEmpty());
    // Partition 2 kept running; another main partition of the database
    // merged, and its renames were fixed by hand.
    c.fixture.Exec(c.scene.mainDb, "UPDATE servers SET itemNumber = 777 WHERE serverId = 2");
    c.fixture.Exec(c.scene.mainDb,
                   "INSERT INTO merge_rename (srcServerId, targetServerId, src, "
                   "target, type, isUUID) VALUES (9, 2, 'x', 'S9.x', 2, 0)");
    c.fixture.Exec(c.scene.mainDb, "UPDATE merge_rename SET target = 'S9.a2' WHERE src = 'a'");
    c.fixture.Exec(c.scene.mainDb, "DELETE FROM merge_rename WHERE src = 'b'");

    test::TRecordingFrontEnd restorer;
    restorer.mainFolder = c.scene.mainFolder;
    ASSERT_EQ(TRestoreRun(restorer, restorer.Request(), suffix).Run(), TRunOutcome::Success)
        << restorer.lines.join('\n').toStdString();
    EXPECT_EQ(c.Main("SELECT itemNumber FROM servers WHERE serverId = 2"), "777");
    EXPECT_EQ(c.Main("SELECT mergedServers FROM servers WHERE serverId = 5"), "5,");
    EXPECT_EQ(c.Main("SELECT GROUP_CONCAT(target ORDER BY target) FROM merge_rename"),
              "S9.a2,S9.x");
}

// The rights a login holds, as the grants of a case give them, and what a
// dry run as that login does. In the grants "{login}" and "{role}" stand for
// the login and a role, "{main}" and "{sub}" for the main database and
// sub-partition 3's as a grant names them alone ("_" escaped); in the
// refusal "{main}" stands for the main database.
struct RightsCase {
    const char* what;
    QStringList grants;
    TRunOutcome outcome;
    QString refusal;  // the box of a refused run
};

const QString kRightsLogin = QStringLiteral("olvek_granted");
const QString kRightsRole = QStringLiteral("olvek_granted_role");
const QString kLacksWrites = QStringLiteral(
    "登录 olvek_granted 没有数据库 {main} 的 INSERT, UPDATE, CREATE, DROP, ALTER, CREATE "
    "TEMPORARY TABLES 权限,请先授予该权限。");

const RightsCase kRightsCases[] = {
    {"a right revoked",
     {"GRANT ALL ON `{main}`.* TO {login}", "REVOKE DROP ON `{main}`.* FROM {login}",
      "GRANT ALL ON `{sub}`.* TO {login}"},
     TRunOutcome::Refused,
     "登录 olvek_granted 没有数据库 {main} 的 DROP 权限,请先授予该权限。"},
    // Of the database grants that match, the server takes the first in its
    // order (a name before a pattern) and ignores the others.
    {"a grant on the database and a wider one on a pattern that matches it",
     {"GRANT SELECT, LOCK TABLES ON `{main}`.* TO {login}", "GRANT ALL ON `{main}%`.* TO {login}",
      "GRANT ALL ON `{sub}`.* TO {login}"},
     TRunOutcome::Refused,
     kLacksWrites},
    {"rights through a role that lacks some",
     {"CREATE ROLE {role}", "GRANT SELECT, LOCK TABLES ON `{main}`.* TO {role}",
      "GRANT {role} TO {login}", "SET DEFAULT ROLE {role} FOR {login}",
      "GRANT ALL ON `{sub}`.* TO {login}"},
     TRunOutcome::Refused,
     kLacksWrites},
    {"every right through a role",
     {"CREATE ROLE {role}", "GRANT ALL ON `{main}`.* TO {role}", "GRANT {role} TO {login}",
      "SET DEFAULT ROLE {role} FOR {login}", "GRANT ALL ON `{sub}`.* TO {login}"},
     TRunOutcome::Success,
     ""},
};

class LoginRightsTest : public testing::TestWithParam<RightsCase> {};

// A login that lacks a right the run needs, as the server decides it, is
// refused at the gates, with the login, the database and the rights named;
// one that holds them all runs. Either way the databases are as they were:
// no scratch table of the gates is left in them.
TEST_P(LoginRightsTest, TheGatesGoByTheRightsTheServerGives) {
    const RightsCase& theCase = GetParam();
    Conditions c;
    const auto alone = [](const QString& database) {
        return QString(database).replace("_", "\\_");
    };
    const auto spelled = [&](const QString& grant) {
        return QString(grant)
            .replace("{login}", kRightsLogin + "@'%'")
            .replace("{role}", kRightsRole)
            .replace("{main}", alone(c.scene.mainDb))
            .replace("{sub}", alone(c.scene.subDb));
    };
    const QString mysql = QStringLiteral("mysql");
    c.fixture.Exec(mysql, "DROP USER IF EXISTS " + kRightsLogin + "@'%'");
    c.fixture.Exec(mysql, "DROP ROLE IF EXISTS " + kRightsRole);
    c.atEnd.push_back([&c, mysql] {
        c.fixture.Exec(mysql, "DROP USER IF EXISTS " + kRightsLogin + "@'%'");
        c.fixture.Exec(mysql, "DROP ROLE IF EXISTS " + kRightsRole);
    });
    c.fixture.Exec(mysql, "CREATE USER " + kRightsLogin + "@'%' IDENTIFIED BY 'granted'");
    for (const QString& grant : theCase.grants) {
        c.fixture.Exec(mysql, spelled(grant));
    }
    for (const test::TestPartition& partition : {c.scene.main, c.scene.sub2, c.scene.sub3}) {
        test::PartitionSettings settings =
            c.fixture.SettingsFor(partition.serverId, partition.database);
        settings.user = kRightsLogin;
        settings.password = QStringLiteral("granted");
        test::WritePartitionConfig(partition.folder, settings);
    }
    const QStringList before = c.Snapshot();

    EXPECT_EQ(TMergeRun(c.frontEnd, c.frontEnd.Request(), TRunKind::DryRun).Run().outcome,
              theCase.outcome)
        << c.Everything().toStdString();
    if (theCase.outcome == TRunOutcome::Refused) {
        ASSERT_EQ(c.frontEnd.boxes.size(), 1);
        EXPECT_EQ(c.frontEnd.boxes[0].text,
                  QString(theCase.refusal).replace("{main}", c.scene.mainDb));
    }
    EXPECT_EQ(c.Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginRightsTest, testing::ValuesIn(kRightsCases),
                         [](const auto& info) { return std::to_string(info.index); });

// A trial of a right that the server fails for another reason names no
// right: a read-only server refuses the run with its own text, before
// anything is made. (On a server of the test's own: read-only would fail
// the other tests' runs.)
TEST(OperatingConditions, AReadOnlyServerRefusesTheRunWithItsOwnText) {
    test::TOwnServer server;
    test::TestPartitions fixture(server.Server());
    const test::TMergeScene scene = test::BuildMergeScene(fixture);
    fixture.Exec(QStringLiteral("mysql"), "SET GLOBAL read_only = ON");
    const QStringList before = fixture.Snapshot(scene.mainDb) + fixture.Snapshot(scene.subDb);
    test::TRecordingFrontEnd frontEnd;
    frontEnd.mainFolder = scene.mainFolder;
    frontEnd.subFolders = scene.subFolders;

    EXPECT_EQ(TMergeRun(frontEnd, frontEnd.Request()).Run().outcome, TRunOutcome::Refused);
    ASSERT_EQ(frontEnd.boxes.size(), 1);
    EXPECT_EQ(frontEnd.boxes[0].text,
              QStringLiteral("The MariaDB server is running with the --read-only option so it "
                             "cannot execute this statement"));
    EXPECT_EQ(fixture.Snapshot(scene.mainDb) + fixture.Snapshot(scene.subDb), before);
}

// A login allowed fewer connections than a run holds at once is refused at
// the gates, naming the number the run needs; allowed that many, the run
// goes through, so the number is no less than what the run holds.
TEST(OperatingConditions, ARunNeedsNoMoreConnectionsThanTheGatesSay) {
    Conditions c;
    const QString login = "'" + c.fixture.SettingsFor(5, c.scene.mainDb).user + "'@'%'";
    const auto allow = [&c, login](int connections) {
        c.fixture.Exec(QStringLiteral("mysql"),
                       QStringLiteral("GRANT USAGE ON *.* TO %1 WITH MAX_USER_CONNECTIONS %2")
                           .arg(login)
                           .arg(connections));
    };
    c.atEnd.push_back([allow] { allow(0); });
    allow(5);
    const QStringList before = c.Snapshot();
    EXPECT_EQ(TMergeRun(c.frontEnd, c.frontEnd.Request()).Run().outcome, TRunOutcome::Refused);
    const QRegularExpression needs(
        QStringLiteral("最多可有 5 个连接,其他会话已占用 0 个,合区需要 (\\d+) 个"));
    const QRegularExpressionMatch refusal = needs.match(c.BoxTexts().join('\n'));
    ASSERT_TRUE(refusal.hasMatch()) << c.Everything().toStdString();
    EXPECT_EQ(c.Snapshot(), before);

    allow(refusal.captured(1).toInt());
    test::TRecordingFrontEnd again;
    again.mainFolder = c.scene.mainFolder;
    again.subFolders = c.scene.subFolders;
    EXPECT_EQ(TMergeRun(again, again.Request()).Run().outcome, TRunOutcome::Success)
        << (again.lines + QStringList{again.boxes.value(0).text}).join('\n').toStdString();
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
