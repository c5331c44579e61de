#pragma once

#include "merge/record/FrontEnd.h"
#include "merge/sql/MergeDatabase.h"

#include <QList>
#include <QStringList>

namespace olvek::merge {

// The character and guild rows of one partition, as estimated at a run's start.
struct TRowEstimate {
    qint64 characters = 0;
    qint64 guilds = 0;
    bool operator==(const TRowEstimate&) const = default;
};

// The rows of each partition of `folders` (the main partition's first), read
// cheaply: the server's table statistics, or an exact count where a table is
// small enough to count at once. A partition that cannot be read counts as
// empty: an estimate never stops a run, the merge reports what is wrong.
QList<TRowEstimate> EstimateRows(TMergeDatabase& db, const QStringList& folders);

// How far a merge run has come: the share of its planned work done, told to
// the front end in whole percent whenever it rises.
//
// The work is planned at the start as a list of steps, each weighed by the
// rows it goes through: the main partition's copies; per sub-partition, for
// its characters and then its guilds, the copy into its work table with the
// keys built, the comparison and renaming of names, the append to the main
// work table; then the keys of the character work table and the check before
// the swap. The driver and the merges end each step with StepDone, in that
// order; a step done in batches tells each batch with PartDone, so a long
// step moves the share as it goes. Between two calls (a long statement) the
// share holds. It never goes back, and it reaches 100 only with Finish,
// however far the estimates were off.
class TRunProgress {
public:
    // Plans nothing and tells no one: the merges run without a run (tests).
    TRunProgress() = default;
    // `rows`: EstimateRows of the main partition and the sub-partitions.
    TRunProgress(TMergeFrontEnd& frontEnd, const QList<TRowEstimate>& rows);

    // The step under way has ended.
    void StepDone();
    // `count` more of the `of` things the step under way works through are done.
    void PartDone(qint64 count, qint64 of);
    // The run's work is all done: 100.
    void Finish();

private:
    void Tell();
    void TellPercent(int percent);

    TMergeFrontEnd* frontEnd_ = nullptr;
    QList<double> steps_;  // weights, in the order the steps end
    double planned_ = 0;   // their sum
    qsizetype current_ = 0;
    double ended_ = 0;      // the weight of the steps ended
    double partShare_ = 0;  // of the step under way, from its batches
    int told_ = 0;
};

}  // namespace olvek::merge
