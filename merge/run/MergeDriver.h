#pragma once

#include "gamedb/VarnEngine.DB.h"
#include "merge/names/MergeLedger.h"
#include "merge/names/WorkFills.h"
#include "merge/record/FrontEnd.h"
#include "merge/run/MergeRun.h"
#include "merge/run/RunGuard.h"
#include "merge/run/RunRequest.h"
#include "merge/sql/ChunkedCopy.h"
#include "merge/sql/DeferredKeys.h"
#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/Partition.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace olvek::merge {

// The merge itself, once a run has passed its gates: work tables of the main
// partition, each sub-partition merged into them, the check, and the swap
// (or, for a dry run, the work tables dropped). Each step logs its lines; a
// failure drops what the run made and ends the run with its box.
class TMergeDriver {
public:
    TMergeDriver(TMergeFrontEnd& frontEnd, const TRunRequest& request, TRunKind kind,
                 const QList<TPartition>& partitions, TRunGuard& guard,
                 TMergeRun::StepHook stepHook);

    // Opening the main partition's database makes nothing: a failure there
    // raises, for the run to report.
    TRunResult Run();

private:
    // The main partition's tables as statements name them.
    struct TMainTables {
        QString database;
        QString players;  // live, in the main database
        QString guilds;
        QString servers;
        QString playersWork;  // beside them
        QString guildsWork;
        QString serversWork;
        QString renamesWork;  // qualified
        QString accounts;     // qualified
    };
    // A sub-partition as the run merges it.
    struct TSubPartition {
        TPartition partition;
        std::unique_ptr<gamedb::TVarnDBEngine> engine;  // connected to its own server
        // On another server than the main partition: merged from its staging
        // database after the migration.
        bool migrated = false;
        QString database;  // the database the merge takes it from
        // Its account table as the run tells account tables apart: two
        // sub-partitions of one table have the same players.
        QString accountTable;
    };

    // The steps, in the order Run takes them.
    void OpenMainTables();
    void PrepareRenameLog();
    void OpenSubPartitions();
    // Returns the refusal when the live tables cannot be locked.
    QString LockLiveTables();
    void CopyMainPartition();
    void MergeSubPartition(TSubPartition& sub);
    void FinishCharacters();
    // Returns what failed, or empty.
    QString CheckBeforeSwap();
    TRunResult EndDryRun();
    TRunResult SwapAndEnd();

    // The main partition's server row of the work table takes the merge's
    // time and the merged servers.
    void StampServerRow();
    // Each live table to its backup, each work table to its live name.
    QList<TRenamePair> SwapRenames();
    // Ends a swapped run: a failure when a change reached `reachedBackups`,
    // a success that names a sub-partition table a writer waits for
    // (`queued`), or a plain success.
    TRunResult EndSwapped(const QStringList& reachedBackups, const QString& queued);

    // Makes a live table's work table in the main partition, empty, and gives
    // the copy that fills it.
    TChunkedInsert MakeWorkTable(const QString& live, const QString& work, const QString& what,
                                 const QString& condition, const TDeferredKeys& deferred = {});
    // A connection of the run's own beside the first, on the main
    // partition's database, doing its work in order.
    std::unique_ptr<TWorkFills> WorkConnection() const;
    // The tables a failure drops: the main partition's work tables, a rename
    // log the run had to create and, after a dry run, the sub-partitions'
    // work tables too.
    QStringList WorkTables() const;
    // Drops the tables that are there and the run's staging databases;
    // returns those it could not drop.
    QStringList DropWorkTables(const QStringList& workTables);
    // Ends a run that was refused once the live tables could not be locked.
    TRunResult Refuse(const QString& refusal);
    // Ends a run that failed before its swap: logs `line`, drops the work
    // tables and shows the failure box.
    TRunResult FailBeforeSwap(const QString& line);
    // Ends a dry run that could not drop every table it made.
    TRunResult DryRunLeftTables(const QStringList& kept);
    // Logs the run's report and shows the box that ends it.
    TRunResult End(TRunOutcome outcome, bool mainChanged, const QString& text,
                   const QString& caption, TMessageIcon icon);
    void ReachedStep(const QString& step) const;

    TMergeFrontEnd& frontEnd_;
    TRunKind kind_;
    TPartition main_;
    QList<TPartition> subPartitions_;
    TRunGuard& guard_;
    TMergeRun::StepHook stepHook_;
    QString characterFilter_;  // the characters the delete options name
    QString keptCharacters_;   // the condition that keeps the others
    QString mergeRenameScript_;

    std::unique_ptr<gamedb::TVarnDBEngine> mainEngine_;
    std::optional<TManagerDatabase> db_;
    TMainTables tables_;
    bool ignoreCase_ = false;
    bool hadRenameLog_ = true;
    std::vector<TSubPartition> subs_;
    std::unique_ptr<TWorkFills> fills_;
    TDeferredKeys characterKeys_;
    QString mergedServers_;  // the main partition's, as the merge leaves it
    TMergeLedger ledger_;
    bool passedGates_ = false;
};

}  // namespace olvek::merge
