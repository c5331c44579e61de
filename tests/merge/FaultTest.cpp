// Faults in the middle of a merge: the database server killed, the program
// killed, the connection dropped. Whatever happens, the main partition's live
// tables keep their content and a later run completes the merge; a killed
// program's log file keeps its lines.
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
class FaultTest : public testing::TestWithParam<const char*> {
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
    // The box the run ends with for a fault at this test's step.
    void ExpectFailureReported() {
        ASSERT_FALSE(frontEnd.boxes.isEmpty());
        const test::TRecordingFrontEnd::Box& box = frontEnd.boxes.back();
        EXPECT_EQ(box.icon, TMessageIcon::Error);
        const QString step = QLatin1String(GetParam());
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
    ExpectFailureReported();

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
    ExpectFailureReported();
    fixture->Reconnect();  // the fixture's own other connections went too
    EXPECT_EQ(Snapshot(), before);
    ExpectMergedOnceMore();
}

}  // namespace
}  // namespace olvek::merge
