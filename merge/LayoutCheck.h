#pragma once

#include "merge/MergeDatabase.h"

#include <QString>
#include <QStringList>

namespace olvek::merge {

// Rows travel between partitions by column name, so two tables of one kind
// merge when they have the same columns, in whatever order and of whatever
// types (a value that does not fit fails its statement).

// The column names of `table` (a qualified name), in the table's order.
QStringList ColumnNames(TMergeDatabase& db, const QString& table);

// `columns` back-quoted and joined, for a statement's column list.
QString ColumnList(const QStringList& columns);

// The column names the rename-log script creates, in its order.
QStringList ScriptColumnNames(const QString& script);

// What tells a sub-partition table's columns from the main partition's,
// names compared as the server compares column names.
struct TColumnDifference {
    QStringList lacking;  // only the main partition's table has them
    QStringList extra;    // only the sub-partition's table has them

    // "缺少列 " and the lacking names, "多出列 " and the extra ones, joined by
    // "; "; empty when the columns agree.
    QString Text() const;
};
TColumnDifference CompareColumns(TMergeDatabase& db, const QStringList& sub,
                                 const QStringList& main);

// The refusal of a sub-partition table (in the configuration file at `path`)
// whose columns differ from the main partition's table of its kind.
QString LayoutRefusal(const QString& path, const QString& subTable, const QString& mainTable,
                      const QString& difference);

}  // namespace olvek::merge
