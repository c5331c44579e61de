/*
 * Shows the rename records as a flat, read-only table. Show replaces the whole list with a model
 * reset. data picks a cell's text, tool tip, sort key or highlight by role. Rows marked as UUID
 * names get an amber background and black text, and their "需手工处理" cell is bold.
 */
#include "app/results/RenamesModel.h"

#include <QBrush>
#include <QFont>

namespace olvek::app {

namespace {

// The display text of a cell. SortKey also falls back to it for the name columns.
QVariant Text(const merge::TRenameRecord& rename, int column) {
    switch (column) {
        case TRenamesModel::Partition:
            return QStringLiteral("[%1] 区").arg(rename.srcServerId);
        case TRenamesModel::Kind:
            return RenameKindName(rename.type);
        case TRenamesModel::OldName:
            return rename.src;
        case TRenamesModel::NewName:
            return rename.target;
        case TRenamesModel::ByHand:
            return rename.isUUID ? QStringLiteral("是") : QString();
        default:
            return QVariant();
    }
}

// Partitions sort by number rather than text, so 9 comes before 10. Kinds sort in enum order, and
// UUID rows sort as true over false.
QVariant SortKey(const merge::TRenameRecord& rename, int column) {
    switch (column) {
        case TRenamesModel::Partition:
            return rename.srcServerId;
        case TRenamesModel::Kind:
            return static_cast<int>(rename.type);
        case TRenamesModel::ByHand:
            return rename.isUUID;
        default:
            return Text(rename, column);
    }
}

}  // namespace

QString RenameKindName(merge::TRenameType type) {
    switch (type) {
        case merge::TRenameType::Account:
            return QStringLiteral("账号");
        case merge::TRenameType::ChrName:
            return QStringLiteral("角色");
        case merge::TRenameType::GuildName:
            // Falls through to the return below, which also catches any value outside the enum.
            break;
    }
    return QStringLiteral("行会");
}

void TRenamesModel::Show(const QList<merge::TRenameRecord>& renames) {
    beginResetModel();
    renames_ = renames;
    endResetModel();
}

int TRenamesModel::rowCount(const QModelIndex& parent) const {
    // Child indexes have no rows, which keeps the table flat.
    return parent.isValid() ? 0 : static_cast<int>(renames_.size());
}

int TRenamesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant TRenamesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return QVariant();
    }
    // Assumes the row is within range, as a valid index from this model is.
    const merge::TRenameRecord& rename = renames_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return Text(rename, index.column());
        case Qt::ToolTipRole:  // a long name shows cut short
            return index.column() == OldName || index.column() == NewName
                       ? Text(rename, index.column())
                       : QVariant();
        case SortRole:
            return SortKey(rename, index.column());
        case Qt::BackgroundRole:
            // Amber, as a warning: these names need the operators.
            return rename.isUUID ? QVariant(QBrush(QColor(255, 213, 79))) : QVariant();
        case Qt::ForegroundRole:
            // Black text is set together with the amber background, so it stays readable whatever
            // the palette's text colour is.
            return rename.isUUID ? QVariant(QBrush(Qt::black)) : QVariant();
        case Qt::FontRole:
            if (rename.isUUID && index.column() == ByHand) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return QVariant();
        default:
            return QVariant();
    }
}

QVariant TRenamesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QString kHeaders[Columns] = {QStringLiteral("分区"), QStringLiteral("类型"),
                                              QStringLiteral("原名称"), QStringLiteral("新名称"),
                                              QStringLiteral("需手工处理")};
    // Vertical headers and out-of-range sections get nothing; the view hides the vertical header
    // anyway.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= Columns) {
        return QVariant();
    }
    return kHeaders[section];
}

}  // namespace olvek::app
