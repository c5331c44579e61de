#pragma once

#include "app/results/RenamesFilter.h"
#include "app/results/RenamesModel.h"
#include "app/results/SummaryModel.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace olvek::app {

// The results of the last merge run that reached its partition loop: its
// summary above, its renames below, with a filter field (old or new names)
// and a kind selector over them.
class TResultsView : public QWidget {
    Q_OBJECT

public:
    explicit TResultsView(QWidget* parent = nullptr);

    void Show(const merge::TMergeSummary& summary, const QList<merge::TRenameRecord>& renames);
    // Empties both tables; the filter and the kind stay as they are.
    void Clear();

    // The renames as the table shows them: filtered, in the order shown.
    QList<merge::TRenameRecord> ShownRenames() const { return filter_.Shown(); }

private:
    // The summary table is as tall as its rows and never narrower than its
    // columns, which need no scrolling; the main partition's cells span
    // their columns.
    void FitSummary();
    void ShowCount();

    TSummaryModel summary_;
    TRenamesModel renames_;
    TRenamesFilter filter_;
    QTableView* summaryTable_;
    QLineEdit* nameFilter_;
    QComboBox* kind_;
    QLabel* count_;
    QTableView* renamesTable_;
};

}  // namespace olvek::app
