#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace olvek::merge {

// Receives each finished run-log line (the window's log pane, standard output).
using LogSink = std::function<void(const QString& line)>;

// "[yyyy-mm-dd hh:nn:ss]" in local time followed directly by the message.
QString FormatLogLine(const QDateTime& when, const QString& message);

// The message of a line that FormatLogLine made: the text after its stamp.
QString LogLineMessage(const QString& line);

// Installs the sink that AddLog hands its lines to; an empty sink drops them.
void SetLogSink(LogSink sink);

// Appends one time-stamped line to the run log.
void AddLog(const QString& message);

}  // namespace olvek::merge
