#pragma once

#include "merge/record/FrontEnd.h"
#include "merge/record/LogFile.h"
#include "merge/run/RunGuard.h"
#include "merge/sql/PartitionTls.h"

namespace olvek::merge {

// What every run (a merge, a restore) does around its work, from its start
// to its end however it ends: the start controls are disabled, each run-log
// line goes to the run's log file and to the front end, every connection
// opened is marked as the run's and uses the run's TLS settings, and at the
// end the run's guard lets its
// databases go. The front end is told the file, or,
// once, why it cannot be written; a run never stops for its log file.
class TRunScope {
public:
    TRunScope(TMergeFrontEnd& frontEnd, TRunGuard& guard, const QString& logFolder,
              const db::TTlsSettings& tls);
    ~TRunScope();
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

private:
    void Write(const QString& line);

    TMergeFrontEnd& frontEnd_;
    TRunGuard& guard_;
    TLogFile file_;
    const TPartitionTls tls_;
    TRunSessions* outerSessions_;  // of a run this one runs within (a test's)
};

}  // namespace olvek::merge
