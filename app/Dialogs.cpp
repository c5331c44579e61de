#include "app/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace olvek::app {

QString TQtDialogs::ChooseFolder(QWidget* parent, const QString& title,
                                 const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, title, startFolder, QFileDialog::ShowDirsOnly);
}

void TQtDialogs::ShowMessage(QWidget* parent, const QString& text, const QString& caption,
                             merge::TMessageIcon icon) {
    switch (icon) {
        case merge::TMessageIcon::Error:
            QMessageBox::critical(parent, caption, text);
            break;
        case merge::TMessageIcon::Warning:
            QMessageBox::warning(parent, caption, text);
            break;
        case merge::TMessageIcon::Information:
            QMessageBox::information(parent, caption, text);
            break;
    }
}

bool TQtDialogs::Confirm(QWidget* parent, const QString& text, const QString& caption) {
    return QMessageBox::question(parent, caption, text) == QMessageBox::Yes;
}

QString TQtDialogs::ChooseSaveFile(QWidget* parent, const QString& title,
                                   const QString& suggestedFile, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, suggestedFile, filter);
}

}  // namespace olvek::app
