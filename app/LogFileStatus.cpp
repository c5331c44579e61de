#include "app/LogFileStatus.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace olvek::app {

namespace {

// A one-line label that leaves room in the status bar for a run's step, time
// and busy bar: it asks for no more than kPreferredWidth however long its text
// (a log file's path is long) and makes do with kMinimumWidth. Short of room,
// it shows its text shortened in the middle, which keeps the file's name; the
// tool tip has the whole text.
class TElidingLabel : public QLabel {
public:
    explicit TElidingLabel(QWidget* parent) : QLabel(parent) {}

    QSize sizeHint() const override {
        const QSize whole = QLabel::sizeHint();
        return {std::min(whole.width(), kPreferredWidth), whole.height()};
    }
    QSize minimumSizeHint() const override {
        return {kMinimumWidth, QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const QRect area = contentsRect();
        if (fontMetrics().horizontalAdvance(text()) <= area.width()) {
            QLabel::paintEvent(event);  // the whole text, selectable
            return;
        }
        QPainter painter(this);
        style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()),
                              foregroundRole());
    }

private:
    static constexpr int kPreferredWidth = 300;
    static constexpr int kMinimumWidth = 120;
};

}  // namespace

TLogFileStatus::TLogFileStatus(QWidget* parent)
    : QWidget(parent),
      label_(new TElidingLabel(this)),
      openFolder_(new QPushButton(QStringLiteral("打开日志文件夹"), this)) {
    label_->setObjectName(QStringLiteral("lbl_logFile"));
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    openFolder_->setObjectName(QStringLiteral("btn_openLogFolder"));
    openFolder_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(openFolder_, &QPushButton::clicked, this, &TLogFileStatus::OpenFolderClicked);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    layout->addWidget(openFolder_);
}

void TLogFileStatus::ShowFile(const QString& path) {
    folder_ = QFileInfo(path).path();
    ShowText(QStringLiteral("日志文件: ") + path);
}

void TLogFileStatus::ShowFailure(const QString& path, const QString& reason) {
    folder_ = QFileInfo(path).path();
    ShowText(QStringLiteral("日志文件无法写入: %1 (%2)").arg(path, reason));
}

void TLogFileStatus::ShowText(const QString& text) {
    label_->setText(text);
    label_->setToolTip(text);
}

}  // namespace olvek::app
