#pragma once

#include "app/results/RenamesModel.h"

#include <QSortFilterProxyModel>

#include <optional>

namespace olvek::app {

// The renames the results tab shows: those whose old or new name holds the
// filter text (letter case ignored) and, once a kind is chosen, of that kind;
// in the run's order until the view sorts them.
class TRenamesFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit TRenamesFilter(TRenamesModel& renames, QObject* parent = nullptr);

    void SetText(const QString& text);
    // No kind: every kind.
    void SetKind(std::optional<merge::TRenameType> kind);

    // The renames shown, in the order shown.
    QList<merge::TRenameRecord> Shown() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    TRenamesModel& renames_;
    QString text_;
    std::optional<merge::TRenameType> kind_;
};

}  // namespace olvek::app
