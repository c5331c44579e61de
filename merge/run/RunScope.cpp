#include "merge/run/RunScope.h"

#include "merge/record/RunLog.h"

namespace olvek::merge {

TRunScope::TRunScope(TMergeFrontEnd& frontEnd, TRunGuard& guard, const QString& logFolder,
                     const db::TTlsSettings& tls)
    : frontEnd_(frontEnd),
      guard_(guard),
      file_(logFolder, QDateTime::currentDateTime()),
      tls_(tls),
      outerSessions_(TRunSessions::Current()) {
    frontEnd_.SetStartEnabled(false);
    if (file_.Good()) {
        frontEnd_.LogFileOpened(file_.Path());
    } else {
        frontEnd_.LogFileFailed(file_.Path(), file_.Problem());
    }
    SetLogSink([this](const QString& line) { Write(line); });
    TRunSessions::SetCurrent(&guard_.Sessions());
}

TRunScope::~TRunScope() {
    guard_.Release();
    TRunSessions::SetCurrent(outerSessions_);
    SetLogSink(nullptr);
    frontEnd_.SetStartEnabled(true);
}

void TRunScope::Write(const QString& line) {
    // The file first, so a crash while the front end shows the line leaves
    // the line in the file.
    if (file_.Good() && !file_.Append(line)) {
        frontEnd_.LogFileFailed(file_.Path(), file_.Problem());
    }
    frontEnd_.Log(line);
}

}  // namespace olvek::merge
