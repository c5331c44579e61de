// A merge run's progress against the throwaway MariaDB: the row estimates it
// is planned from, and the percentages told over whole runs, looked at in
// each step the run reaches.
#include "merge/record/RunProgress.h"
#include "merge/run/MergeRun.h"
#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/Partition.h"
#include "tests/merge/MergeFixture.h"

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

class RunProgressTest : public testing::Test {
public:
    void SetUp() override {
        scene = test::BuildMergeScene(fixture);
        frontEnd.mainFolder = scene.mainFolder;
        frontEnd.subFolders = scene.subFolders;
    }

    test::TestPartitions fixture;
    test::TMergeScene scene;
    test::TRecordingFrontEnd frontEnd;
};

// Each partition's own tables, by its configuration; a partition that cannot
// be read counts as empty.
TEST_F(RunProgressTest, EstimatesEachPartitionsRows) {
    const auto engine = OpenEngine(ReadPartitionConfig(scene.mainFolder));
    TManagerDatabase db(engine->DBManager());
    // The server's statistics brought up to date: on tables this small they
    // are exact.
    for (const test::TestPartition* partition : {&scene.main, &scene.sub2, &scene.sub3}) {
        db.ExecSQL(QStringLiteral("ANALYZE TABLE `%1`.players_%2, `%1`.guilds_%2")
                       .arg(partition->database)
                       .arg(partition->serverId));
    }
    const QString noPartition = fixture.FolderPath(QStringLiteral("none")) + QLatin1Char('/');

    const QList<TRowEstimate> rows = EstimateRows(
        db, QStringList{scene.mainFolder} + scene.subFolders + QStringList{noPartition});

    EXPECT_EQ(rows, (QList<TRowEstimate>{{4, 2}, {3, 1}, {3, 2}, {0, 0}}));
}

// The percentages told, and the last one told when the run reached each step.
struct Told {
    QList<int> all;
    QStringList steps;
    QList<int> atStep;
};

struct ProgressCase {
    const char* name;
    TRunKind kind;
    void (*arrange)(RunProgressTest&);
    TRunOutcome outcome;
    QStringList steps;
};

class RunProgressOfARun : public RunProgressTest,
                          public testing::WithParamInterface<ProgressCase> {};

// The share rises at every step and only ever rises; it reaches 100 once the
// run has done its work, and a failed run ends short of it.
TEST_P(RunProgressOfARun, RisesStepByStepTo100) {
    const ProgressCase& c = GetParam();
    c.arrange(*this);
    Told told;
    TMergeRun run(frontEnd, frontEnd.Request(), c.kind);
    run.SetStepHook([&](const QString& step) {
        told.steps << step;
        told.atStep << (frontEnd.progress.isEmpty() ? 0 : frontEnd.progress.back());
    });

    ASSERT_EQ(run.Run().outcome, c.outcome);

    EXPECT_EQ(told.steps, c.steps);
    for (qsizetype i = 1; i < told.atStep.size(); ++i) {
        // The swap's last look is a moment within its step.
        if (told.steps[i] != QLatin1String("swap checked")) {
            EXPECT_GT(told.atStep[i], told.atStep[i - 1]) << told.steps[i].toStdString();
        }
    }
    const QList<int>& all = frontEnd.progress;
    ASSERT_FALSE(all.isEmpty());
    EXPECT_GT(all.front(), 0);
    for (qsizetype i = 1; i < all.size(); ++i) {
        EXPECT_GT(all[i], all[i - 1]);
    }
    EXPECT_LT(told.atStep.back(), 100);
    if (c.outcome == TRunOutcome::Success) {
        EXPECT_EQ(all.back(), 100);
    } else {
        EXPECT_LT(all.back(), 100);
    }
}

const QStringList kLoopSteps{"preparation", "players", "guilds", "players", "guilds", "check"};

const ProgressCase kProgressCases[] = {
    {"Merge", TRunKind::Merge, [](RunProgressTest&) {}, TRunOutcome::Success,
     kLoopSteps + QStringList{"rename", "swap checked"}},
    {"DryRun", TRunKind::DryRun, [](RunProgressTest&) {}, TRunOutcome::Success, kLoopSteps},
    {"FailsInTheLoop", TRunKind::Merge,
     [](RunProgressTest& t) {  // a character id the main partition has already
         t.fixture.AddCharacter(t.scene.sub3, 50000000001, QStringLiteral("dave"),
                                QStringLiteral("Dave"));
     },
     TRunOutcome::Failed, QStringList{"preparation", "players", "guilds", "players"}},
};

INSTANTIATE_TEST_SUITE_P(Runs, RunProgressOfARun, testing::ValuesIn(kProgressCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace olvek::merge
