#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

namespace olvek::merge {

// Where log files go when the front end names no other folder: "logs" in the
// application's local data folder.
QString DefaultLogFolder();

// The log file of one run: "yyyy-mm-dd_hh-nn-ss.log", after the run's start
// in local time, in a folder made where missing; a run that starts in the
// same second as another gets "yyyy-mm-dd_hh-nn-ss_2.log" (and so on), so no
// two runs ever write one file. Each line is appended as UTF-8 and flushed at
// once, so the file keeps every line written before a crash.
class TLogFile {
public:
    TLogFile(const QString& folder, const QDateTime& start);

    // The file's absolute path.
    QString Path() const { return file_.fileName(); }
    // Whether the file is open and took every line so far.
    bool Good() const { return good_; }
    // Why the file could not be opened or written.
    QString Problem() const { return file_.errorString(); }

    // Appends `line` and a line break; false, then and after, once a line
    // could not be written.
    bool Append(const QString& line);

private:
    QFile file_;
    bool good_ = false;
};

}  // namespace olvek::merge
