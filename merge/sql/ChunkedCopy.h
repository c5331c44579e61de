#pragma once

#include "merge/sql/MergeDatabase.h"
#include "merge/sql/TransactionBound.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace olvek::merge {

// An INSERT … SELECT of many rows. InsertInChunks runs it a chunk at a time:
//   INSERT INTO <target> (<columns>) SELECT <values>
//   FROM (SELECT * FROM <source> WHERE (<condition>) AND <the chunk's keys>) s<joins>
struct TChunkedInsert {
    QString target;     // as statements name it
    QString columns;    // the target's columns, as ColumnList gives them
    QString values;     // what each of them takes, from the source's row `s`
    QString source;     // back-quoted; its primary key orders the chunks
    QString condition;  // of the rows copied; empty: every row
    QString joins;      // " LEFT JOIN … ON … s.…", or empty
    // The target is a new, empty table with the source's key, and nothing
    // else writes to it during the copy: a chunk is the next rows in key
    // order, and where it ended is read back from the target's key, which
    // spares a walk of the source's rows to find it first.
    bool freshCopy = false;
    // Called after each chunk that another follows, if set.
    std::function<void()> betweenChunks = nullptr;
};

// `columns` of `source` into the same columns of `target`, by name.
TChunkedInsert SameColumns(const QStringList& columns, const QString& source, const QString& target,
                           const QString& condition = QString());

// Runs `insert` in chunks of the source's primary key, each one statement and
// so its own transaction (the connection commits each statement); returns
// the rows written. Where a chunk ended is kept in the program, not in the
// session. A chunk holds as many rows as `bound` takes at the size
// the source's rows are known to have, and a chunk the server refuses as too
// large for one transaction goes again with half its rows. The source must
// not change meanwhile (the run's read locks see to that): a chunk that
// writes other rows than it was found to hold raises.
qint64 InsertInChunks(TMergeDatabase& db, const TChunkedInsert& insert,
                      const TTransactionBound& bound);

}  // namespace olvek::merge
