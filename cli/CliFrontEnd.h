#pragma once

#include "merge/FrontEnd.h"

#include <cstdio>

namespace olvek::cli {

// The front end of a headless run: folders and options from the command
// line, run-log lines to standard output, message boxes to standard error as
// "caption: text", and the log file's path (or why it cannot be written) to
// standard error.
class TCliFrontEnd : public merge::TMergeFrontEnd {
public:
    TCliFrontEnd(QString mainFolder, QStringList subFolders, merge::TDeleteOptions options,
                 QString logFolder);

    QString MainFolder() const override { return mainFolder_; }
    QStringList SubFolders() const override { return subFolders_; }
    merge::TDeleteOptions DeleteOptions() const override { return options_; }
    bool MigrateSubs() const override { return migrateSubs_; }
    void SetMigrateSubs(bool migrate) { migrateSubs_ = migrate; }
    void Log(const QString& line) override;
    void Message(const QString& text, const QString& caption, merge::TMessageIcon icon) override;
    void SetStartEnabled(bool) override {}
    QString LogFolder() const override { return logFolder_; }
    void LogFileOpened(const QString& path) override;
    void LogFileFailed(const QString& path, const QString& reason) override;

private:
    QString mainFolder_;
    QStringList subFolders_;
    merge::TDeleteOptions options_;
    QString logFolder_;
    bool migrateSubs_ = false;
};

// Writes `text` and a line break as UTF-8 and flushes it at once, so output
// read while the program runs (or after it was killed) holds every line.
void WriteLine(std::FILE* stream, const QString& text);

}  // namespace olvek::cli
