#pragma once

#include "merge/record/FrontEnd.h"

#include <cstdio>

namespace olvek::cli {

// The front end of a headless run: run-log lines to standard output,
// message boxes to standard error as "caption: text", and the log file's
// path (or why it cannot be written) to standard error.
class TCliFrontEnd : public merge::TMergeFrontEnd {
public:
    void Log(const QString& line) override;
    void Message(const QString& text, const QString& caption, merge::TMessageIcon icon) override;
    void SetStartEnabled(bool) override {}
    void LogFileOpened(const QString& path) override;
    void LogFileFailed(const QString& path, const QString& reason) override;
};

// Writes `text` and a line break as UTF-8 and flushes it at once, so output
// read while the program runs (or after it was killed) holds every line.
void WriteLine(std::FILE* stream, const QString& text);

}  // namespace olvek::cli
