#pragma once

#include "merge/record/RenameLog.h"

#include <QAbstractTableModel>
#include <QList>

namespace olvek::app {

// The kinds of name as the results tab calls them: "账号", "角色", "行会".
QString RenameKindName(merge::TRenameType type);

// The renames a merge run recorded (a dry run: would record), one row each in
// the order the run made them: the sub-partition, the kind, the old and the
// new name, and "是" where the new name is a UUID name, which the operators
// must see to by hand; such rows are highlighted. A name's tool tip is the
// whole name. SortRole holds what each cell sorts by.
class TRenamesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Partition, Kind, OldName, NewName, ByHand, Columns };
    static constexpr int SortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    void Show(const QList<merge::TRenameRecord>& renames);
    const merge::TRenameRecord& Record(int row) const { return renames_[row]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<merge::TRenameRecord> renames_;
};

}  // namespace olvek::app
