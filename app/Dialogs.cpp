/*
 * Implements the dialog interface with Qt's standard folder and file choosers, its message boxes,
 * the desktop's URL opener and the program's own restore and TLS dialogs. Each method is one modal
 * call that keeps no state between calls. A cancel comes back as an empty text or no value, which
 * callers test for.
 */
#include "app/Dialogs.h"

#include "app/RestoreDialog.h"
#include "app/TlsDialog.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace olvek::app {

QString TQtDialogs::ChooseFolder(QWidget* parent, const QString& title,
                                 const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, title, startFolder, QFileDialog::ShowDirsOnly);
}

void TQtDialogs::ShowMessage(QWidget* parent, const QString& text, const QString& caption,
                             merge::TMessageIcon icon) {
    // The switch has no default, so an icon value outside these three cases shows no box at all.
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
    // Any answer but Yes, including closing the box, reads as false.
    return QMessageBox::question(parent, caption, text) == QMessageBox::Yes;
}

QString TQtDialogs::ChooseSaveFile(QWidget* parent, const QString& title,
                                   const QString& suggestedFile, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, suggestedFile, filter);
}

QString TQtDialogs::ChooseBackup(QWidget* parent, const QList<merge::TBackup>& backups) {
    TRestoreDialog dialog(backups, parent);
    // The suffix is read after exec returns, while the dialog still lives on the stack. A rejected
    // dialog yields an empty text even if a row was selected.
    return dialog.exec() == QDialog::Accepted ? dialog.ChosenSuffix() : QString();
}

bool TQtDialogs::OpenFolder(const QString& folder) {
    // fromLocalFile turns the path into a file URL, which the desktop opens in its file manager.
    // The result is whether the desktop took the request.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

std::optional<db::TTlsSettings> TQtDialogs::EditTls(QWidget* parent,
                                                    const db::TTlsSettings& current) {
    TTlsDialog dialog(current, parent);
    // Settings() is read only after an accepted exec, so edits made before Cancel are dropped.
    return dialog.exec() == QDialog::Accepted ? std::optional(dialog.Settings()) : std::nullopt;
}

}  // namespace olvek::app
