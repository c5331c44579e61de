#include "merge/record/RunLog.h"

#include <utility>

namespace olvek::merge {

namespace {

// Every field has a fixed width: a stamp is as long as its format.
const QString kStampFormat = QStringLiteral("[yyyy-MM-dd HH:mm:ss]");

LogSink& InstalledSink() {
    static LogSink sink;
    return sink;
}

}  // namespace

QString FormatLogLine(const QDateTime& when, const QString& message) {
    return when.toLocalTime().toString(kStampFormat) + message;
}

QString LogLineMessage(const QString& line) {
    return line.mid(kStampFormat.size());
}

void SetLogSink(LogSink sink) {
    InstalledSink() = std::move(sink);
}

void AddLog(const QString& message) {
    if (const LogSink& sink = InstalledSink()) {
        sink(FormatLogLine(QDateTime::currentDateTime(), message));
    }
}

}  // namespace olvek::merge
