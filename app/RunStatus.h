#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <optional>

class QLabel;
class QProgressBar;
class QStatusBar;

namespace olvek::app {

// A run's account in the status bar, for any kind of run the window starts.
// While it goes: the current step on the left, the time so far (ticking each
// second) and a bar on the right, which shows the share of the run done or,
// for a run of unknown length, that it is busy. Afterwards: the outcome and
// the total time, until the next run starts. The times are the run's own: from
// its start to its last log line, less the time its boxes stayed open, which
// is the operator's.
class TRunStatus {
public:
    enum class TBar {
        Share,  // from 0 to 100 percent, as ShowProgress tells
        Busy,
    };

    // Adds its time label and bar to the status bar, hidden until a run starts.
    explicit TRunStatus(QStatusBar& bar);

    void Start(TBar bar);
    // The step now under way, the text of the run's last log line; the total
    // time ends with it.
    void ShowStep(const QString& step);
    // The share of the run done, in percent; a Share bar shows it.
    void ShowProgress(int percent);
    // A box holds the run until the operator closes it; meanwhile the run's
    // time stands still.
    void PauseClock();
    void ResumeClock();
    // The outcome in words, e.g. "合区成功完成".
    void Finish(const QString& outcome);

    bool Running() const { return tick_.isActive(); }

private:
    qint64 RunTime() const;
    void ShowTime(const QString& label, qint64 milliseconds);

    QStatusBar& bar_;
    QLabel* time_;
    QProgressBar* progress_;
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 pausedFor_ = 0;            // the time boxes held the run
    std::optional<qint64> pausedAt_;  // the run's time when the open box came
    qint64 lastStepAt_ = 0;
};

}  // namespace olvek::app
