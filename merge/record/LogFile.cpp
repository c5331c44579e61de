#include "merge/record/LogFile.h"

#include <QDir>
#include <QStandardPaths>

namespace olvek::merge {

QString DefaultLogFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/logs");
}

TLogFile::TLogFile(const QString& folder, const QDateTime& start) {
    // A folder that cannot be made shows as the file's own open error.
    QDir().mkpath(folder);
    const QString stem = QDir::cleanPath(QDir(folder).absoluteFilePath(
        start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))));
    // Made anew, never opened when it is there: a run that starts in the
    // same second as another takes the next free number.
    for (int n = 1;; ++n) {
        file_.setFileName(stem + (n == 1 ? QString() : QStringLiteral("_%1").arg(n)) +
                          QStringLiteral(".log"));
        good_ = file_.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (good_ || !file_.exists()) {
            return;
        }
    }
}

bool TLogFile::Append(const QString& line) {
    if (good_) {
        const QByteArray bytes = line.toUtf8() + '\n';
        good_ = file_.write(bytes) == bytes.size() && file_.flush();
    }
    return good_;
}

}  // namespace olvek::merge
