/*
 * Routes a console run's front-end output: run-log lines go to standard output, while messages and
 * the log file's path or failure go to standard error. Each is written by WriteLine as one flushed
 * UTF-8 line.
 */
#include "cli/CliFrontEnd.h"

#include <cstdio>

namespace olvek::cli {

void WriteLine(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void TCliFrontEnd::Log(const QString& line) {
    WriteLine(stdout, line);
}

// The icon is dropped; only the caption tells the kind of message.
void TCliFrontEnd::Message(const QString& text, const QString& caption, merge::TMessageIcon) {
    WriteLine(stderr, caption + QStringLiteral(": ") + text);
}

void TCliFrontEnd::LogFileOpened(const QString& path) {
    WriteLine(stderr, QStringLiteral("Log file: ") + path);
}

void TCliFrontEnd::LogFileFailed(const QString& path, const QString& reason) {
    WriteLine(stderr, QStringLiteral("Cannot write the log file %1: %2").arg(path, reason));
}

}  // namespace olvek::cli
