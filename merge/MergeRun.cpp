#include "merge/MergeRun.h"

#include "merge/Gates.h"
#include "merge/RenameLog.h"
#include "merge/RunLog.h"
#include "merge/RunScope.h"

#include <QDate>

namespace olvek::merge {

TMergeRun::TMergeRun(TMergeFrontEnd& frontEnd, TRunKind kind)
    : frontEnd_(frontEnd),
      kind_(kind),
      mainFolder_(frontEnd.MainFolder()),
      subFolders_(frontEnd.SubFolders()),
      migrateSubs_(frontEnd.MigrateSubs()),
      characterFilter_(BuildCharacterFilter(frontEnd.DeleteOptions(), QDate::currentDate())),
      mergeRenameScript_(LoadMergeRenameScript()) {}

TRunOutcome TMergeRun::Run() {
    const TRunScope scope(frontEnd_, guard_);
    bool gatesPassed = false;
    try {
        const auto checkConnected = [this] {
            const QString refusal = CheckServers();
            return refusal.isEmpty() ? CheckRunRights() : refusal;
        };
        if (!PassFirstGates(
                frontEnd_, [this] { return CheckParameters(); },
                QStringList{mainFolder_} + subFolders_, guard_, checkConnected)) {
            return TRunOutcome::Refused;
        }
        try {
            CheckAlreadyMerged();
        } catch (const std::exception& error) {
            const QString text = QString::fromUtf8(error.what());
            frontEnd_.Message(text, QStringLiteral("错误"), TMessageIcon::Warning);
            AddLog(text);
            return TRunOutcome::Refused;
        }
        for (const auto gate : {&TMergeRun::CheckStagingDatabases, &TMergeRun::CheckLayouts}) {
            const QString refusal = (this->*gate)();
            if (!refusal.isEmpty()) {
                frontEnd_.Message(refusal, QStringLiteral("错误"), TMessageIcon::Error);
                AddLog(refusal);
                return TRunOutcome::Refused;
            }
        }
        gatesPassed = true;
        return RunMerge();
    } catch (const std::exception& error) {
        // A configuration file that cannot be read, or a failure while the
        // driver prepares its work tables: no step reports it, so the run
        // does, as an error box.
        frontEnd_.Message(QString::fromUtf8(error.what()), kAppCaption, TMessageIcon::Error);
        return gatesPassed ? TRunOutcome::Failed : TRunOutcome::Refused;
    }
}

TMergeSummary TMergeRun::Summary() const {
    // A run changes the main partition (a dry run: would change it) exactly
    // when it succeeds.
    return SummarizeMerge(ledger_, mainServerId_, succeeded_);
}

}  // namespace olvek::merge
