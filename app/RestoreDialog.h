#pragma once

#include "merge/restore/BackupList.h"

#include <QDialog>
#include <QList>

class QDialogButtonBox;
class QTableWidget;

namespace olvek::app {

// "恢复备份": the main partition's backups, one row each with the facts
// --list-backups prints, and a button that restores the chosen one.
class TRestoreDialog : public QDialog {
    Q_OBJECT

public:
    explicit TRestoreDialog(const QList<merge::TBackup>& backups, QWidget* parent = nullptr);

    // The suffix of the selected row; empty while none is selected.
    QString ChosenSuffix() const;

private:
    QTableWidget* table_;
    QDialogButtonBox* buttons_;
};

}  // namespace olvek::app
