/*
 * Builds a modal table of the backups, one row per backup with six columns of facts, and lets the
 * operator pick one row to restore. The Restore button starts disabled and follows the selection.
 * ChosenSuffix reads the first cell of the selected row, which ChooseBackup returns after an
 * accepted exec. With no backups, the label says so and the table stays empty.
 */
#include "app/RestoreDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace olvek::app {

TRestoreDialog::TRestoreDialog(const QList<merge::TBackup>& backups, QWidget* parent)
    : QDialog(parent),
      table_(new QTableWidget(static_cast<int>(backups.size()), 6, this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("恢复备份"));
    table_->setObjectName(QStringLiteral("tbl_backups"));
    table_->setHorizontalHeaderLabels({QStringLiteral("备份"), QStringLiteral("数据表"),
                                       QStringLiteral("缺少的数据表"), QStringLiteral("角色数"),
                                       QStringLiteral("行会数"), QStringLiteral("已合并服务器")});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < table_->rowCount(); ++row) {
        // Cells fill columns in order from 0. A row with fewer cells leaves its trailing columns
        // without items.
        const QStringList cells = merge::BackupFacts(backups[row], QStringLiteral(", "));
        for (int column = 0; column < cells.size(); ++column) {
            table_->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);

    QPushButton* restore = buttons_->button(QDialogButtonBox::Ok);
    restore->setText(QStringLiteral("恢复"));
    restore->setEnabled(false);
    buttons_->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this, restore] { restore->setEnabled(!ChosenSuffix().isEmpty()); });
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(backups.isEmpty() ? QStringLiteral("主分区没有备份。")
                                                   : QStringLiteral("选择要恢复的备份:"),
                                 this));
    layout->addWidget(table_);
    layout->addWidget(buttons_);
    resize(720, 320);
}

QString TRestoreDialog::ChosenSuffix() const {
    const QList<QTableWidgetItem*> selected = table_->selectedItems();
    // With single, whole-row selection, all selected items share one row. The first cell of that
    // row is taken as the suffix.
    return selected.isEmpty() ? QString() : table_->item(selected.front()->row(), 0)->text();
}

}  // namespace olvek::app
