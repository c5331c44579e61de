#pragma once

#include "merge/FrontEnd.h"
#include "merge/MergeDatabase.h"
#include "merge/MergeLedger.h"
#include "merge/MergeReport.h"
#include "merge/RunGuard.h"

#include <QString>
#include <QStringList>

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

// One merge run, as a press of the start button does it: the gates, then the
// merge driver. Front-end independent.
class TMergeRun {
public:
    // Takes the folders and the delete options from the front end: the run
    // works on this snapshot, so the front end may change meanwhile.
    explicit TMergeRun(TMergeFrontEnd& frontEnd, TRunKind kind = TRunKind::Merge);

    // Runs the whole merge run; the start button is disabled throughout.
    TRunOutcome Run();

    // Test-only: called with the name of each step the driver reaches
    // ("preparation", "migrated <table>", "players", "guilds", "check",
    // "rename").
    using StepHook = std::function<void(const QString& step)>;
    void SetStepHook(StepHook hook) { stepHook_ = std::move(hook); }

    // Whether the run got as far as the partition loop, and the rename-log
    // rows it added to merge_rename (a real run) or would have added (a dry
    // run): none when it failed.
    bool ReachedLoop() const { return reachedLoop_; }
    QList<TRenameRecord> Renames() const {
        return succeeded_ ? ledger_.renames : QList<TRenameRecord>();
    }
    // The numbers of the run's report, once it has reached the partition loop.
    TMergeSummary Summary() const;

    // The merge's own gates and the driver, in the order Run calls them
    // (the connection test between the first two is every run's).
    QString CheckParameters() const;
    // Once connected: each sub-partition on the main partition's server, or
    // migrated, and no two partitions sharing tables. Returns the refusal or
    // empty.
    QString CheckServers() const;
    // Once connected: the logins hold every right the run needs. Returns the
    // refusal or empty.
    QString CheckRunRights();
    void CheckAlreadyMerged() const;
    // The staging databases of the sub-partitions to migrate hold nothing
    // else: returns the refusal or empty.
    QString CheckStagingDatabases() const;
    // The layout check: logs its lines, returns the refusal or empty.
    QString CheckLayouts() const;
    TRunOutcome RunMerge();

private:
    // Ends a run that failed in its partition loop or its check: logs `line`,
    // drops the work tables and shows the failure box.
    TRunOutcome FailLoop(TMergeDatabase& db, const QString& line, const QStringList& workTables);
    // Logs the run's report and shows the box that ends it.
    TRunOutcome End(TRunOutcome outcome, bool mainChanged, const QString& text,
                    const QString& caption, TMessageIcon icon);
    // Ends a dry run that could not drop every table it made.
    TRunOutcome DryRunLeftTables(const QStringList& kept);
    // Drops the tables that are there and the run's staging databases;
    // returns those it could not drop.
    QStringList DropWorkTables(TMergeDatabase& db, const QStringList& workTables);
    void ReachedStep(const QString& step) const;
    // Whether the partition of `folder` lives on another server than the
    // main partition's, as the servers tell themselves apart.
    bool OnOtherServer(const QString& folder) const;

    TMergeFrontEnd& frontEnd_;
    TRunKind kind_;
    QString mainFolder_;
    QStringList subFolders_;
    bool migrateSubs_;
    QString characterFilter_;  // the characters the delete options name
    QString mergeRenameScript_;
    StepHook stepHook_;
    TRunGuard guard_;
    TMergeLedger ledger_;
    int mainServerId_ = 0;
    bool reachedLoop_ = false;
    bool succeeded_ = false;
};

}  // namespace olvek::merge
