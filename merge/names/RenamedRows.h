#pragma once

#include "merge/sql/MergeDatabase.h"

#include <QList>
#include <QPair>
#include <QString>

namespace olvek::merge {

// The rows a sub-partition brings into a table of the main partition: the
// rows of `source` that `condition` keeps, moved to the main partition's
// server id, under the names this run gave them. The same rows go into the
// main partition's work table and into the sub-partition's own, each
// written once: nothing is updated after the copy.
struct TRenamedRows {
    struct TName {
        qint64 id;
        QString oldName;
        QString newName;
    };

    QString source;  // qualified
    QString condition;
    int targetServerId = 0;
    QString idColumn;
    QString nameColumn;
    // A column that holds and compares the new names as the source's does.
    QString nameDefinition;
    QList<TName> names;  // the renamed rows, found by primary key
    // Likewise for the accounts of character rows: the new name of every
    // row whose account the sAccount column's collation holds equal to an
    // old name. Of two old names it holds equal, the first wins.
    QString accountDefinition;
    QList<QPair<QString, QString>> accounts;
};

// What the table the rows go into holds before they do.
enum class TTargetTable {
    HoldsRows,  // rows of its own: the rows are appended
    Fresh,      // nothing: a new table with the source's key that only the run writes to
};

// Writes the rows into `table` column by name (the tables may order their
// columns differently), in chunks that each stay within what one transaction
// of the server may write; returns the number of rows written. A fresh
// table is filled as a fresh copy (TChunkedInsert::freshCopy).
qint64 InsertRenamedRows(TMergeDatabase& db, const TRenamedRows& rows, const QString& table,
                         TTargetTable target);

// Raises "改名未生效:" and the old name of the first renamed row that
// `table` does not hold under its new name, exactly.
void CheckNewNames(TMergeDatabase& db, const TRenamedRows& rows, const QString& table);

}  // namespace olvek::merge
