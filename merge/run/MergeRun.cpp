/*
 * Runs one merge from start to end. A TRunScope is held for the whole of Run: it sets up the log
 * file, the start button and the session marking, and when it goes out of scope it releases the
 * guard's connections and locks. PassGates runs the gates in order and stops at the first refusal:
 * the parameter and connection checks through PassFirstGates, then the already-merged check, then
 * the staging databases (only when sub-partitions are migrated) and the table layouts. Only when
 * every gate passes does a TMergeDriver run, with the same request, partitions, guard and step
 * hook.
 */
#include "merge/run/MergeRun.h"

#include "merge/record/RenameLog.h"
#include "merge/record/RunLog.h"
#include "merge/run/ConnectionLimits.h"
#include "merge/run/Gates.h"
#include "merge/run/MergeDriver.h"
#include "merge/run/RunScope.h"
#include "merge/sql/ErrorText.h"

namespace olvek::merge {

// guard_ reads request_.clusterNodes. That works because request_ is declared before guard_ in the
// class, so it has already been moved in by then.
TMergeRun::TMergeRun(TMergeFrontEnd& frontEnd, TRunRequest request, TRunKind kind)
    : frontEnd_(frontEnd),
      request_(std::move(request)),
      kind_(kind),
      guard_(request_.clusterNodes) {}

TRunResult TMergeRun::Run() {
    // The scope's destructor runs after the return value is built, including on the catch path, so
    // the guard is released only once the driver or the error box is done.
    const TRunScope scope(frontEnd_, guard_, request_.logFolder, request_.tls);
    bool gatesPassed = false;
    try {
        if (!PassGates()) {
            // A default TRunResult: outcome Refused, passedGates false.
            return {};
        }
        gatesPassed = true;
        return TMergeDriver(frontEnd_, request_, kind_, partitions_, guard_, stepHook_).Run();
    } catch (const std::exception& error) {
        // A configuration file that cannot be read, or a failure while the
        // driver opens the main partition's database: no step reports it, so
        // the run does, as an error box.
        frontEnd_.Message(ErrorText(error), kAppCaption, TMessageIcon::Error);
        TRunResult result;
        // A throw before gatesPassed was set (an unreadable configuration file during the gates)
        // counts as Refused; a throw from the driver counts as Failed.
        result.outcome = gatesPassed ? TRunOutcome::Failed : TRunOutcome::Refused;
        return result;
    }
}

bool TMergeRun::PassGates() {
    const auto checkConnected = [this] {
        // Each later check runs only when the earlier ones returned an empty refusal; the first
        // non-empty text is the lambda's result.
        QString refusal = CheckServers(partitions_, guard_, request_.migrateSubs);
        if (refusal.isEmpty()) {
            refusal = CheckRunRights(partitions_, guard_);
        }
        return refusal.isEmpty()
                   ? CheckConnectionLimits(guard_, MergeConnections(partitions_, guard_))
                   : refusal;
    };
    if (!PassFirstGates(
            frontEnd_, [this] { return CheckParameters(request_, partitions_); }, partitions_,
            guard_, checkConnected)) {
        return false;
    }
    try {
        // This gate refuses by throwing, so its refusal is shown as a warning box rather than an
        // error box.
        CheckAlreadyMerged(partitions_);
    } catch (const std::exception& error) {
        const QString text = ErrorText(error);
        frontEnd_.Message(text, kErrorCaption, TMessageIcon::Warning);
        AddLog(text);
        return false;
    }
    QString refusal = request_.migrateSubs ? CheckStagingDatabases(partitions_, guard_) : QString();
    if (refusal.isEmpty()) {
        // The rename script is loaded only when the staging check passed or was skipped.
        refusal = CheckLayouts(partitions_, guard_, LoadMergeRenameScript());
    }
    if (!refusal.isEmpty()) {
        frontEnd_.Message(refusal, kErrorCaption, TMessageIcon::Error);
        AddLog(refusal);
        return false;
    }
    return true;
}

}  // namespace olvek::merge
