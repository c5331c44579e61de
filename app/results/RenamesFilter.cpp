/*
 * Filters and sorts the renames model for the view. The text and kind setters each store their
 * value and re-run filterAcceptsRow over every source row. Shown maps the visible rows back to the
 * source records.
 */
#include "app/results/RenamesFilter.h"

namespace olvek::app {

TRenamesFilter::TRenamesFilter(TRenamesModel& renames, QObject* parent)
    : QSortFilterProxyModel(parent), renames_(renames) {
    setSourceModel(&renames);
    setSortRole(TRenamesModel::SortRole);
    setSortLocaleAware(true);
}

void TRenamesFilter::SetText(const QString& text) {
    text_ = text;
    // Re-checks every row. An empty text matches all names, since every string contains "".
    invalidateFilter();
}

void TRenamesFilter::SetKind(std::optional<merge::TRenameType> kind) {
    kind_ = kind;
    invalidateFilter();
}

QList<merge::TRenameRecord> TRenamesFilter::Shown() const {
    QList<merge::TRenameRecord> shown;
    for (int row = 0; row < rowCount(); ++row) {
        // Maps through the proxy, so the list follows the current sort as well as the filter.
        shown << renames_.Record(mapToSource(index(row, 0)).row());
    }
    return shown;
}

bool TRenamesFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const merge::TRenameRecord& rename = renames_.Record(sourceRow);
    return (!kind_ || rename.type == *kind_) &&
           (rename.src.contains(text_, Qt::CaseInsensitive) ||
            rename.target.contains(text_, Qt::CaseInsensitive));
}

}  // namespace olvek::app
