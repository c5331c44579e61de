#pragma once

#include "merge/CharacterFilter.h"

#include <QString>
#include <QStringList>

namespace olvek::merge {

enum class TMessageIcon { Error, Warning, Information };

// What a run (a merge, a restore) needs of the front end that starts it (the
// window, the command-line tool, a test). Calls come from the thread that
// runs it; a front end with a UI thread marshals them there in order.
class TMergeFrontEnd {
public:
    virtual ~TMergeFrontEnd() = default;

    // The main partition's folder, as typed or chosen.
    virtual QString MainFolder() const = 0;
    // The sub-partitions' folders in list order.
    virtual QStringList SubFolders() const = 0;
    virtual TDeleteOptions DeleteOptions() const = 0;
    // Whether sub-partitions on another database server are migrated onto
    // the main partition's server and merged (else they are refused).
    virtual bool MigrateSubs() const { return false; }

    // One finished run-log line, time stamp included.
    virtual void Log(const QString& line) = 0;
    // A modal message box; returns once the operator has seen it.
    virtual void Message(const QString& text, const QString& caption, TMessageIcon icon) = 0;
    // The controls that start a run; disabled while one goes on.
    virtual void SetStartEnabled(bool enabled) = 0;
    // How far a merge run has come, in whole percent: told as it rises, 100
    // once its work is done (a run that fails ends short of it). A front end
    // that shows no progress leaves it be.
    virtual void Progress(int /*percent*/) {}

    // The folder the run's log file goes in.
    virtual QString LogFolder() const = 0;
    // The file the run appends its log lines to, told before the first one.
    virtual void LogFileOpened(const QString& path) = 0;
    // Told at most once a run, when its log file cannot be opened or written:
    // the file and the system's reason. The run goes on without the file.
    virtual void LogFileFailed(const QString& path, const QString& reason) = 0;
};

}  // namespace olvek::merge
