/*
 * Turns a merge summary into a table. Each sub-partition gets a row, and the main partition's row
 * comes last. That row's two texts sit in the first column of each span the view sets. Show and
 * Clear reset the model. While cleared, MainRow is -1 and the table has no rows.
 */
#include "app/results/SummaryModel.h"

namespace olvek::app {

namespace {

// "a -> b" in the report line, an arrow here.
QString BeforeAfter(const QString& what, qint64 before, qint64 after) {
    // E.g. "角色 1200 → 1500 个".
    return QStringLiteral("%1 %2 → %3 个").arg(what).arg(before).arg(after);
}

}  // namespace

void TSummaryModel::Show(const merge::TMergeSummary& summary) {
    beginResetModel();
    summary_ = summary;
    shown_ = true;
    endResetModel();
}

void TSummaryModel::Clear() {
    beginResetModel();
    // A new empty summary, so that a later MainRow cannot show stale subs.
    summary_ = merge::TMergeSummary();
    shown_ = false;
    endResetModel();
}

int TSummaryModel::rowCount(const QModelIndex& parent) const {
    // Empty gives -1 + 1 = 0 rows. Two subs give rows 0 and 1 for them and row 2 for the main
    // partition.
    return parent.isValid() ? 0 : MainRow() + 1;
}

int TSummaryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant TSummaryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return QVariant();
    }
    const bool main = index.row() == MainRow();
    switch (role) {
        case Qt::DisplayRole:
            return main ? MainCell(index.column())
                        : SubCell(summary_.subs[index.row()], index.column());
        case Qt::TextAlignmentRole:
            if (index.column() == Partition) {
                return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
            }
            // Counts are right-aligned, and the main row's spanned texts are centred. The
            // partition name is always left-aligned.
            return QVariant((main ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter);
        default:
            return QVariant();
    }
}

QVariant TSummaryModel::SubCell(const merge::TMergeSummary::TSub& sub, int column) const {
    switch (column) {
        case Partition:
            return QStringLiteral("[%1] 区").arg(sub.serverId);
        case Copied:
            return sub.copied;
        case LeftOut:
            return sub.leftOut;
        case Accounts:
            return sub.renames.value(merge::TRenameType::Account);
        case Characters:
            return sub.renames.value(merge::TRenameType::ChrName);
        case Guilds:
            return sub.renames.value(merge::TRenameType::GuildName);
        case UUIDs:
            return sub.uuids;
        default:
            return QVariant();
    }
}

QVariant TSummaryModel::MainCell(int column) const {
    switch (column) {
        case Partition:
            return QStringLiteral("主分区 [%1] 区").arg(summary_.mainServerId);
        case MainCharacters:
            return BeforeAfter(QStringLiteral("角色"), summary_.charactersBefore,
                               summary_.charactersAfter);
        case MainGuilds:
            return BeforeAfter(QStringLiteral("行会"), summary_.guildsBefore, summary_.guildsAfter);
        default:
            // These cells lie under a span, which shows only its first column.
            return QVariant();  // under a span
    }
}

QVariant TSummaryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QString kHeaders[Columns] = {
        QStringLiteral("分区"),     QStringLiteral("复制角色"), QStringLiteral("删除选项排除"),
        QStringLiteral("改名账号"), QStringLiteral("改名角色"), QStringLiteral("改名行会"),
        QStringLiteral("UUID名称")};
    // Vertical headers and out-of-range sections get no text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= Columns) {
        return QVariant();
    }
    return kHeaders[section];
}

}  // namespace olvek::app
