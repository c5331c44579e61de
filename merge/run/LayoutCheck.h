#pragma once

#include "merge/sql/MergeDatabase.h"

#include <QString>
#include <QStringList>

namespace olvek::merge {

// Rows travel between partitions by column name, so two tables of one kind
// merge when they have the same columns, in whatever order and of whatever
// types (a value that does not fit fails its statement).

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
