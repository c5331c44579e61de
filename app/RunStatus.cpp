/*
 * Keeps a run's status-bar account: Start resets the clock and shows the label and bar, ShowStep
 * records the time of each log line, Pause/ResumeClock take the time a box stays open out of the
 * run's time, and Finish stops the ticking and shows the total up to the last step. A one-second
 * timer refreshes the label between calls. ResumeClock must follow a PauseClock, since it reads
 * the paused time.
 */
#include "app/RunStatus.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

namespace olvek::app {

namespace {

// "hh:mm:ss"; the hours go on past a day.
QString DurationText(qint64 milliseconds) {
    const qint64 seconds = milliseconds / 1000;
    // Pads to at least two digits but never cuts, so 90061000 ms gives 90061 s, which becomes
    // "25:01:01", and 100 hours shows as "100".
    const auto twoDigits = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QChar('0')); };
    return twoDigits(seconds / 3600) + ':' + twoDigits(seconds / 60 % 60) + ':' +
           twoDigits(seconds % 60);
}

}  // namespace

TRunStatus::TRunStatus(QStatusBar& bar)
    : bar_(bar), time_(new QLabel(&bar)), progress_(new QProgressBar(&bar)) {
    time_->setObjectName(QStringLiteral("lbl_runTime"));
    progress_->setObjectName(QStringLiteral("prg_run"));
    progress_->setMaximumWidth(160);
    bar_.addPermanentWidget(time_);
    bar_.addPermanentWidget(progress_);
    time_->hide();
    progress_->hide();
    tick_.setInterval(1000);
    QObject::connect(&tick_, &QTimer::timeout,
                     [this] { ShowTime(QStringLiteral("已用时"), RunTime()); });
}

void TRunStatus::Start(TBar bar) {
    clock_.start();
    pausedFor_ = 0;
    pausedAt_.reset();
    lastStepAt_ = 0;
    tick_.start();
    bar_.clearMessage();
    ShowTime(QStringLiteral("已用时"), 0);
    time_->show();
    // A busy bar has no range: it sweeps.
    progress_->setRange(0, bar == TBar::Share ? 100 : 0);
    progress_->setValue(0);
    progress_->setTextVisible(bar == TBar::Share);
    progress_->show();
}

void TRunStatus::ShowStep(const QString& step) {
    lastStepAt_ = RunTime();
    bar_.showMessage(step);
}

void TRunStatus::ShowProgress(int percent) {
    // A Busy bar has a maximum of 0, so percentages sent to it are dropped.
    if (progress_->maximum() > 0) {
        progress_->setValue(percent);
    }
}

void TRunStatus::PauseClock() {
    // While paused, RunTime returns this stored value, so a second PauseClock keeps the first
    // pause time.
    pausedAt_ = RunTime();
}

void TRunStatus::ResumeClock() {
    // This adds the pause to earlier ones: paused at run time 5000 with 1000 already held means
    // elapsed 6000; resuming at elapsed 9000 gives 9000 - 5000 = 4000, and run time continues from
    // 5000.
    pausedFor_ = clock_.elapsed() - *pausedAt_;
    pausedAt_.reset();
}

// The run may end a while after its last line: its closing box waits for the
// operator, and its connections close after it.
void TRunStatus::Finish(const QString& outcome) {
    tick_.stop();
    progress_->hide();
    bar_.showMessage(outcome);
    // The total is the time of the last step, not now, so time spent after the last log line is
    // not counted.
    ShowTime(QStringLiteral("总用时"), lastStepAt_);
}

qint64 TRunStatus::RunTime() const {
    return pausedAt_ ? *pausedAt_ : clock_.elapsed() - pausedFor_;
}

void TRunStatus::ShowTime(const QString& label, qint64 milliseconds) {
    time_->setText(label + ' ' + DurationText(milliseconds));
}

}  // namespace olvek::app
