#include "app/RunStatus.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

namespace olvek::app {

namespace {

// "hh:mm:ss"; the hours go on past a day.
QString DurationText(qint64 milliseconds) {
    const qint64 seconds = milliseconds / 1000;
    const auto twoDigits = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QChar('0')); };
    return twoDigits(seconds / 3600) + ':' + twoDigits(seconds / 60 % 60) + ':' +
           twoDigits(seconds % 60);
}

}  // namespace

TRunStatus::TRunStatus(QStatusBar& bar)
    : bar_(bar), time_(new QLabel(&bar)), busy_(new QProgressBar(&bar)) {
    time_->setObjectName(QStringLiteral("lbl_runTime"));
    busy_->setObjectName(QStringLiteral("prg_runBusy"));
    busy_->setRange(0, 0);  // busy: a run has no known length
    busy_->setTextVisible(false);
    busy_->setMaximumWidth(160);
    bar_.addPermanentWidget(time_);
    bar_.addPermanentWidget(busy_);
    time_->hide();
    busy_->hide();
    tick_.setInterval(1000);
    QObject::connect(&tick_, &QTimer::timeout, [this] { ShowTime(QStringLiteral("已用时")); });
}

void TRunStatus::Start() {
    clock_.start();
    tick_.start();
    bar_.clearMessage();
    ShowTime(QStringLiteral("已用时"));
    time_->show();
    busy_->show();
}

void TRunStatus::ShowStep(const QString& step) {
    bar_.showMessage(step);
}

void TRunStatus::Finish(const QString& outcome) {
    tick_.stop();
    busy_->hide();
    bar_.showMessage(outcome);
    ShowTime(QStringLiteral("总用时"));
}

void TRunStatus::ShowTime(const QString& label) {
    time_->setText(label + ' ' + DurationText(clock_.elapsed()));
}

}  // namespace olvek::app
