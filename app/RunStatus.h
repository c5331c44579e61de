#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class QLabel;
class QProgressBar;
class QStatusBar;

namespace olvek::app {

// A run's account in the status bar, for any kind of run the window starts.
// While it goes: the current step on the left, the time so far (ticking each
// second) and a busy bar on the right. Afterwards: the outcome and the total
// time, until the next run starts.
class TRunStatus {
public:
    // Adds its time label and busy bar to the bar, hidden until a run starts.
    explicit TRunStatus(QStatusBar& bar);

    void Start();
    // The step now under way, e.g. the text of the run's last log line.
    void ShowStep(const QString& step);
    // The outcome in words, e.g. "合区成功完成".
    void Finish(const QString& outcome);

    bool Running() const { return tick_.isActive(); }

private:
    void ShowTime(const QString& label);

    QStatusBar& bar_;
    QLabel* time_;
    QProgressBar* busy_;
    QTimer tick_;
    QElapsedTimer clock_;
};

}  // namespace olvek::app
