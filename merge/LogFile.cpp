/*
 * Writes one log file per run, named after the run's start in local time as
 * year-month-day_hour-minute-second.log inside the given folder. Append writes each line as UTF-8
 * and flushes it at once. After a failed open or write, good_ stays false and later lines are
 * skipped.
 */
#include "merge/LogFile.h"

#include <QDir>
#include <QStandardPaths>

namespace olvek::merge {

QString DefaultLogFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/logs");
}

TLogFile::TLogFile(const QString& folder, const QDateTime& start)
    : file_(QDir::cleanPath(QDir(folder).absoluteFilePath(
          start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
          QStringLiteral(".log")))) {
    // A folder that cannot be made shows as the file's own open error.
    QDir().mkpath(folder);
    good_ = file_.open(QIODevice::WriteOnly | QIODevice::Append);
}

bool TLogFile::Append(const QString& line) {
    if (good_) {
        const QByteArray bytes = line.toUtf8() + '\n';
        // A short write or a failed flush also turns good_ false for good.
        good_ = file_.write(bytes) == bytes.size() && file_.flush();
    }
    return good_;
}

}  // namespace olvek::merge
