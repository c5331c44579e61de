#pragma once

#include "merge/record/MergeReport.h"

#include <QAbstractTableModel>

namespace olvek::app {

// A merge run's summary, as its report lines give it: one row per
// sub-partition merged, in merge order, with the characters it brought and
// its renames; last, the main partition's row, its characters before and
// after in the first span of cells (MainCharacters) and its guilds in the
// second (MainGuilds). Empty until a summary is shown.
class TSummaryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Partition, Copied, LeftOut, Accounts, Characters, Guilds, UUIDs, Columns };
    // The spans of the main partition's row: first column and width.
    static constexpr int MainCharacters = Copied;
    static constexpr int MainGuilds = Characters;
    static constexpr int MainSpan = 3;

    using QAbstractTableModel::QAbstractTableModel;

    void Show(const merge::TMergeSummary& summary);
    void Clear();
    // The main partition's row, or -1 while empty.
    int MainRow() const { return shown_ ? static_cast<int>(summary_.subs.size()) : -1; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVariant SubCell(const merge::TMergeSummary::TSub& sub, int column) const;
    QVariant MainCell(int column) const;

    merge::TMergeSummary summary_;
    bool shown_ = false;
};

}  // namespace olvek::app
