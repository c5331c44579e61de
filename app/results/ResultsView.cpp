/*
 * Lays out the results tab: the summary table sized to fit above, a filter row, and the renames
 * table below it through the proxy filter. Show and Clear refill both models and then resize the
 * summary and recount. The name field and kind box feed the filter and update the "shown / total"
 * count on each change.
 */
#include "app/results/ResultsView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace olvek::app {

namespace {

// A read-only table of whole rows.
QTableView* NewTable(QAbstractItemModel& model, const QString& name, QWidget* parent) {
    // Rows are whole-row selectable and not editable. Columns size to their contents.
    auto* table = new QTableView(parent);
    table->setObjectName(name);
    table->setModel(&model);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // One line of text a row, not measured row by row: a merge may rename
    // hundreds of thousands of names.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Six pixels more than one line of the table's font.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    return table;
}

}  // namespace

// Members initialise in declaration order, so renames_ and summary_ exist before filter_ and the
// tables refer to them.
TResultsView::TResultsView(QWidget* parent)
    : QWidget(parent),
      filter_(renames_),
      summaryTable_(NewTable(summary_, QStringLiteral("tbl_summary"), this)),
      nameFilter_(new QLineEdit(this)),
      kind_(new QComboBox(this)),
      count_(new QLabel(this)),
      renamesTable_(NewTable(filter_, QStringLiteral("tbl_renames"), this)) {
    summaryTable_->setSelectionMode(QAbstractItemView::NoSelection);
    summaryTable_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    summaryTable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    summaryTable_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    nameFilter_->setObjectName(QStringLiteral("edt_renameFilter"));
    nameFilter_->setPlaceholderText(QStringLiteral("原名称或新名称"));
    nameFilter_->setClearButtonEnabled(true);
    connect(nameFilter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        filter_.SetText(text);
        ShowCount();
    });
    kind_->setObjectName(QStringLiteral("cmb_renameKind"));
    // This first item carries no data, so selecting it gives an invalid QVariant and clears the
    // kind filter.
    kind_->addItem(QStringLiteral("全部类型"));
    for (const merge::TRenameType type : {merge::TRenameType::Account, merge::TRenameType::ChrName,
                                          merge::TRenameType::GuildName}) {
        kind_->addItem(RenameKindName(type), static_cast<int>(type));
    }
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] {
        const QVariant type = kind_->currentData();
        filter_.SetKind(type.isValid()
                            ? std::optional(static_cast<merge::TRenameType>(type.toInt()))
                            : std::nullopt);
        ShowCount();
    });
    count_->setObjectName(QStringLiteral("lbl_renameCount"));

    // Sorted by a click on a header; a third click gives back the run's order.
    renamesTable_->setSortingEnabled(true);
    renamesTable_->horizontalHeader()->setSortIndicatorClearable(true);
    // A section of -1 means no sort column, so the table starts in the run's order.
    renamesTable_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    renamesTable_->horizontalHeader()->setSectionResizeMode(TRenamesModel::OldName,
                                                            QHeaderView::Stretch);
    renamesTable_->horizontalHeader()->setSectionResizeMode(TRenamesModel::NewName,
                                                            QHeaderView::Stretch);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("改名记录:"), this));
    filterRow->addWidget(nameFilter_, 1);
    filterRow->addWidget(kind_);
    filterRow->addWidget(count_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summaryTable_);
    layout->addLayout(filterRow);
    layout->addWidget(renamesTable_, 1);
    // Sets the starting state, including the count "显示 0 / 0 条".
    Clear();
}

void TResultsView::Show(const merge::TMergeSummary& summary,
                        const QList<merge::TRenameRecord>& renames) {
    summary_.Show(summary);
    // The models are filled first; FitSummary needs the new row count and spans.
    renames_.Show(renames);
    FitSummary();
    ShowCount();
}

void TResultsView::Clear() {
    summary_.Clear();
    renames_.Show({});
    FitSummary();
    ShowCount();
}

void TResultsView::FitSummary() {
    // Old spans are cleared first, since the main row moves when the number of sub-partitions
    // changes.
    summaryTable_->clearSpans();
    const int main = summary_.MainRow();
    if (main >= 0) {
        // Each span is one row high and MainSpan columns wide: columns 1–3 for characters and 4–6
        // for guilds.
        summaryTable_->setSpan(main, TSummaryModel::MainCharacters, 1, TSummaryModel::MainSpan);
        summaryTable_->setSpan(main, TSummaryModel::MainGuilds, 1, TSummaryModel::MainSpan);
    }
    QHeaderView& header = *summaryTable_->horizontalHeader();
    header.resizeSections(QHeaderView::ResizeToContents);  // now, not at the next layout
    // The frame counts on both sides. Every row's height is added to the header, so the table
    // shows all rows with no scroll bar.
    const int width = header.length() + 2 * summaryTable_->frameWidth();
    int height = header.sizeHint().height() + 2 * summaryTable_->frameWidth();
    for (int row = 0; row < summary_.rowCount(); ++row) {
        height += summaryTable_->rowHeight(row);
    }
    summaryTable_->setMinimumWidth(width);
    summaryTable_->setFixedHeight(height);
}

void TResultsView::ShowCount() {
    // The filtered count over the total, e.g. 3 of 120 renames gives "显示 3 / 120 条".
    count_->setText(
        QStringLiteral("显示 %1 / %2 条").arg(filter_.rowCount()).arg(renames_.rowCount()));
}

}  // namespace olvek::app
