// Faults in the middle of a merge: the database server killed, the program
// killed, the connections dropped, one connection killed between two chunks
// of a copy. Whatever happens, the main partition's live tables keep their
// content and a later run completes the merge; a killed program's log file
// keeps its lines.
#include "db/uDBEngine.h"
#include "merge/record/RenameLog.h"
#include "merge/record/RunLog.h"
#include "merge/run/MergeRun.h"
#include "tests/merge/MergeFixture.h"
#include "tests/merge/OwnServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace olvek::merge {
namespace {

// Every merge run starts from the standard scene with one earlier rename on
// record, so the live rename log has content to keep.
class MergeFaults : public testing::Test {
protected:
    // One server for the suite; a test that kills it restarts it.
    static void SetUpTestSuite() { ownServer = new test::TOwnServer; }
    static void TearDownTestSuite() {
        delete ownServer;
        ownServer = nullptr;
    }

    void SetUp() override {
        fixture = std::make_unique<test::TestPartitions>(server.Server());
        scene = test::BuildMergeScene(*fixture);
        const QString renameLog = QualifiedTableName(scene.mainDb, QStringLiteral("merge_rename"));
        fixture->Exec(scene.mainDb,
                      QString(LoadMergeRenameScript()).replace(QLatin1String("%s"), renameLog));
        fixture->Exec(scene.mainDb,
                      QStringLiteral("INSERT INTO %1 (srcServerId, targetServerId, src, target, "
                                     "type, isUUID) VALUES (7, 5, 'old', 'S7.old', 2, 0)")
                          .arg(renameLog));
        frontEnd.mainFolder = scene.mainFolder;
        frontEnd.subFolders = scene.subFolders;
        before = Snapshot();
    }
    QStringList Snapshot() {
        QStringList content;
        for (const char* table : {"players_5", "guilds_5", "servers", "merge_rename"}) {
            content << fixture
                           ->Values(
                               scene.mainDb,
                               QStringLiteral("SELECT CONCAT_WS('|', %2) FROM `%1`.`%3` ORDER BY 1")
                                   .arg(scene.mainDb, Columns(table), QLatin1String(table)))
                           .join(QLatin1Char('\n'));
        }
        return content;
    }
    QString Columns(const char* table) {
        return fixture
            ->Values(scene.mainDb,
                     QStringLiteral("SELECT GROUP_CONCAT(CONCAT('IFNULL(`', column_name, "
                                    "'`, ''NULL'')') ORDER BY ordinal_position) FROM "
                                    "information_schema.columns WHERE table_schema = "
                                    "'%1' AND table_name = '%2'")
                         .arg(scene.mainDb, QLatin1String(table)))
            .value(0);
    }
    // The box the run ends with for a fault at `step`.
    void ExpectFailureReported(const QString& step) {
        ASSERT_FALSE(frontEnd.boxes.isEmpty());
        const test::TRecordingFrontEnd::Box& box = frontEnd.boxes.back();
        EXPECT_EQ(box.icon, TMessageIcon::Error);
        if (step == QLatin1String("rename")) {
            EXPECT_EQ(box.text,
                      QStringLiteral("合区失败,完成阶段出现异常,请将错误日志反馈给技术人员。"));
            EXPECT_TRUE(
                frontEnd.lines.join('\n').contains(QStringLiteral("[异常] 完成阶段发现异常")));
        } else {
            EXPECT_EQ(box.text, QStringLiteral("合区失败,请将错误日志反馈给技术人员。"));
            EXPECT_TRUE(frontEnd.lines.join('\n').contains(QStringLiteral("[异常] 停止合区工作")));
        }
    }

    void ExpectMergedOnceMore() {
        test::TRecordingFrontEnd again;
        again.mainFolder = scene.mainFolder;
        again.subFolders = scene.subFolders;
        EXPECT_EQ(TMergeRun(again, again.Request()).Run().outcome, TRunOutcome::Success)
            << again.lines.join('\n').toStdString();
        EXPECT_EQ(
            fixture->Value(scene.mainDb,
                           QStringLiteral("SELECT COUNT(*) FROM `%1`.players_5").arg(scene.mainDb)),
            QStringLiteral("10"));
        EXPECT_EQ(fixture->Value(
                      scene.mainDb,
                      QStringLiteral("SELECT mergedServers FROM `%1`.servers WHERE serverId = 5")
                          .arg(scene.mainDb)),
                  QStringLiteral("5,2,3,"));
    }

    static inline test::TOwnServer* ownServer = nullptr;
    test::TOwnServer& server = *ownServer;
    std::unique_ptr<test::TestPartitions> fixture;
    test::TMergeScene scene;
    test::TRecordingFrontEnd frontEnd;
    QStringList before;
};

class FaultTest : public MergeFaults, public testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Steps, FaultTest,
                         testing::Values("preparation", "players", "guilds", "rename"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST_P(FaultTest, ServerKilledMidRun) {
    TMergeRun run(frontEnd, frontEnd.Request());
    run.SetStepHook([this](const QString& step) {
        if (step == QLatin1String(GetParam())) {
            server.Kill();
        }
    });
    EXPECT_EQ(run.Run().outcome, TRunOutcome::Failed);
    ExpectFailureReported(QLatin1String(GetParam()));

    server.Restart();
    fixture->Reconnect();
    EXPECT_EQ(Snapshot(), before);
    ExpectMergedOnceMore();
}

// The killed process's log file keeps every line written before the kill,
// down to the one written just before it.
TEST_P(FaultTest, ProgramKilledMidRun) {
    const QString lastWords = QStringLiteral("到达 ") + QLatin1String(GetParam());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The merge in a process of its own, which dies at the step.
        TMergeRun run(frontEnd, frontEnd.Request());
        run.SetStepHook([&](const QString& step) {
            if (step == QLatin1String(GetParam())) {
                AddLog(lastWords);
                ::raise(SIGKILL);
            }
        });
        run.Run();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Snapshot(), before);

    const QDir logs(frontEnd.logFolder);
    const QStringList files = logs.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    QFile file(logs.filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(LogLineMessage(lines.front()), QStringLiteral("开始检查参数设置..."));
    EXPECT_EQ(LogLineMessage(lines[lines.size() - 2]), lastWords);
    EXPECT_EQ(lines.back(), QString()) << "the last line is whole";

    ExpectMergedOnceMore();
}

TEST_P(FaultTest, ConnectionDroppedMidRun) {
    TMergeRun run(frontEnd, frontEnd.Request());
    run.SetStepHook([this](const QString& step) {
        if (step == QLatin1String(GetParam())) {
            for (const QString& id : fixture->Values(
                     scene.mainDb, QStringLiteral("SELECT id FROM information_schema.processlist "
                                                  "WHERE id <> CONNECTION_ID() "
                                                  "AND user = '%1'")
                                       .arg(fixture->SettingsFor(5, scene.mainDb).user))) {
                fixture->Exec(scene.mainDb, QStringLiteral("KILL CONNECTION %1").arg(id));
            }
        }
    });
    EXPECT_EQ(run.Run().outcome, TRunOutcome::Failed);
    ExpectFailureReported(QLatin1String(GetParam()));
    fixture->Reconnect();  // the fixture's own other connections went too
    EXPECT_EQ(Snapshot(), before);
    ExpectMergedOnceMore();
}

// The run's connection that wrote a chunk killed before the next, and the
// liveness probe due by then: a connection that came back as a new session
// would go on without where the copy stood. It stays lost instead, the run
// fails naming it, and nothing is swapped.
using CopyFaultTest = MergeFaults;

TEST_F(CopyFaultTest, ConnectionKilledBetweenChunksFailsTheRunNamingIt) {
    const test::MySqlServer& admin = server.Server();
    const auto adminSession = db::CreateDBManager(QStringLiteral("MySQL"), admin.host, scene.mainDb,
                                                  admin.user, admin.password, admin.port);
    const test::TBinlogCacheLimit oneRowPerChunk(*adminSession, 8 << 10);
    const test::PartitionSettings login = fixture->SettingsFor(5, scene.mainDb);
    // The run's sessions, latest statement first: "<id> <command>".
    const auto sessions = [&] {
        return fixture->Values(scene.mainDb,
                               QStringLiteral("SELECT CONCAT(ID, ' ', COMMAND) FROM "
                                              "information_schema.PROCESSLIST WHERE USER = '%1' "
                                              "ORDER BY QUERY_ID DESC")
                                   .arg(login.user));
    };
    QString killed;
    TMergeRun run(frontEnd, frontEnd.Request());
    run.SetStepHook([&](const QString& step) {
        if (step == QLatin1String("preparation")) {
            // The second connection copies the main partition's characters
            // meanwhile: once it is idle, only the first runs statements.
            QStringList before;
            for (int wait = 0; wait < 100; ++wait) {
                const QStringList now = sessions();
                if (now == before && now.filter(QStringLiteral(" Sleep")) == now) {
                    break;
                }
                before = now;
                QThread::msleep(100);
            }
        } else if (step == QLatin1String("chunk") && killed.isEmpty()) {
            killed = sessions().value(0).section(QLatin1Char(' '), 0, 0);
            fixture->Exec(scene.mainDb, QStringLiteral("KILL CONNECTION ") + killed);
            QThread::msleep(10500);  // the next statement's liveness probe is due
        }
    });

    EXPECT_EQ(run.Run().outcome, TRunOutcome::Failed);

    ExpectFailureReported(QStringLiteral("chunk"));
    const QString lost = QStringLiteral(
                             "[异常] 停止合区工作,删除临时数据表:数据库连接已断开:"
                             "%1@%2:%3/%4 [连接ID %5] (")
                             .arg(login.user, login.host)
                             .arg(login.port)
                             .arg(scene.mainDb, killed);
    EXPECT_TRUE(frontEnd.lines.join('\n').contains(lost))
        << lost.toStdString() << "\n"
        << frontEnd.lines.join('\n').toStdString();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(fixture->BackupSuffixes(scene.mainDb, QStringLiteral("players_5")).isEmpty());
    ExpectMergedOnceMore();
}

}  // namespace
}  // namespace olvek::merge
