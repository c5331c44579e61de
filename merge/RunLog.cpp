/*
 * Routes log lines to one installed sink: AddLog stamps each message with the local time in
 * brackets and hands it on, and drops it while no sink is set.
 */
#include "merge/RunLog.h"

#include <utility>

namespace olvek::merge {

namespace {

LogSink& InstalledSink() {
    static LogSink sink;
    return sink;
}

}  // namespace

QString FormatLogLine(const QDateTime& when, const QString& message) {
    return when.toLocalTime().toString(QStringLiteral("[yyyy-MM-dd HH:mm:ss]")) + message;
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
