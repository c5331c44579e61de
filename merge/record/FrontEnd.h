#pragma once

#include <QString>
#include <QStringList>

namespace olvek::merge {

enum class TMessageIcon { Error, Warning, Information };

// The captions of the boxes a run shows.
inline const QString kErrorCaption = QStringLiteral("错误");
inline const QString kSuccessCaption = QStringLiteral("成功");
// Of the box of an error that no step of a run reports itself.
inline const QString kAppCaption = QStringLiteral("Olvek数据合并工具");

// What a run (a merge, a restore) tells the front end that starts it (the
// window, the command-line tool, a test). Calls come from the thread that
// runs it; a front end with a UI thread marshals them there in order.
class TMergeFrontEnd {
public:
    virtual ~TMergeFrontEnd() = default;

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

    // The file the run appends its log lines to, told before the first one.
    virtual void LogFileOpened(const QString& path) = 0;
    // Told at most once a run, when its log file cannot be opened or written:
    // the file and the system's reason. The run goes on without the file.
    virtual void LogFileFailed(const QString& path, const QString& reason) = 0;
};

}  // namespace olvek::merge
