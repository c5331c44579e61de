#pragma once

#include "merge/record/FrontEnd.h"
#include "merge/record/MergeReport.h"
#include "merge/run/RunGuard.h"
#include "merge/run/RunRequest.h"
#include "merge/sql/Partition.h"

#include <QList>
#include <QString>

#include <functional>

namespace olvek::merge {

enum class TRunOutcome {
    Success,  // the success box was shown
    Refused,  // a gate stopped the run before any table was touched
    Failed,   // the merge (or restore) itself failed
};

// True when the folder (with a separator added where it lacks one) holds a
// partition configuration file.
bool IsPartitionFolder(const QString& folder);

// A real merge, or a dry run: the same gates, merge and check, after which
// the dry run drops every table it made instead of swapping them in.
enum class TRunKind { Merge, DryRun };

// What a merge run gives back to the front end that started it.
struct TRunResult {
    TRunOutcome outcome = TRunOutcome::Refused;
    // Whether the run passed its gates and reached the merge; only such a
    // run has a summary and renames.
    bool passedGates = false;
    TMergeSummary summary;
    // The rename-log rows it added to merge_rename (a real run) or would
    // have added (a dry run); none when it failed.
    QList<TRenameRecord> renames;
};

// One merge run, as a press of the start button does it: the gates, then the
// merge driver. Front-end independent.
class TMergeRun {
public:
    TMergeRun(TMergeFrontEnd& frontEnd, TRunRequest request, TRunKind kind = TRunKind::Merge);

    // Runs the whole merge run; the start button is disabled throughout.
    TRunResult Run();

    // Test-only: called with the name of each step the driver reaches
    // ("preparation", "migrated <table>", "players", "guilds", "check",
    // "rename").
    using StepHook = std::function<void(const QString& step)>;
    void SetStepHook(StepHook hook) { stepHook_ = std::move(hook); }

private:
    // The gates, with their boxes and log lines; false when one refused the run.
    bool PassGates();

    TMergeFrontEnd& frontEnd_;
    TRunRequest request_;
    TRunKind kind_;
    QList<TPartition> partitions_;  // the main partition first, read once
    StepHook stepHook_;
    TRunGuard guard_;
};

}  // namespace olvek::merge
