#include "app/LogFileStatus.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace olvek::app {

TLogFileStatus::TLogFileStatus(QWidget* parent)
    : QWidget(parent),
      label_(new QLabel(this)),
      openFolder_(new QPushButton(QStringLiteral("打开日志文件夹"), this)) {
    label_->setObjectName(QStringLiteral("lbl_logFile"));
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    openFolder_->setObjectName(QStringLiteral("btn_openLogFolder"));
    connect(openFolder_, &QPushButton::clicked, this, &TLogFileStatus::OpenFolderClicked);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    layout->addWidget(openFolder_);
}

void TLogFileStatus::ShowFile(const QString& path) {
    folder_ = QFileInfo(path).path();
    label_->setText(QStringLiteral("日志文件: ") + path);
}

void TLogFileStatus::ShowFailure(const QString& path, const QString& reason) {
    folder_ = QFileInfo(path).path();
    label_->setText(QStringLiteral("日志文件无法写入: %1 (%2)").arg(path, reason));
}

}  // namespace olvek::app
