#pragma once

#include "merge/FrontEnd.h"

namespace olvek::cli {

// The front end of a headless merge run: folders and options from the
// command line, run-log lines to standard output and message boxes to
// standard error as "caption: text".
class TCliFrontEnd : public merge::TMergeFrontEnd {
public:
    TCliFrontEnd(QString mainFolder, QStringList subFolders, merge::TDeleteOptions options);

    QString MainFolder() const override { return mainFolder_; }
    QStringList SubFolders() const override { return subFolders_; }
    merge::TDeleteOptions DeleteOptions() const override { return options_; }
    void Log(const QString& line) override;
    void Message(const QString& text, const QString& caption, merge::TMessageIcon icon) override;
    void SetStartEnabled(bool) override {}

private:
    QString mainFolder_;
    QStringList subFolders_;
    merge::TDeleteOptions options_;
};

}  // namespace olvek::cli
