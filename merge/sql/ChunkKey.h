#pragma once

#include "merge/sql/MergeDatabase.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace olvek::merge {

// A table's primary key as a chunked copy walks it. Where a chunk ended is
// read into the program as literals of the key's values and written into
// the next chunk's statement, so nothing of it lives in the session: a
// literal compares with its column exactly as the server orders the column.
class TChunkKey {
public:
    // The primary key of `table` (as statements name it). Raises when it has
    // none, or a column of a type no literal is made for.
    static TChunkKey Of(TMergeDatabase& db, const QString& table);

    // The key's columns for an ORDER BY, each after `prefix` and before
    // `direction`.
    QString Order(const QString& prefix = QString(), const QString& direction = QString()) const;
    // The key of the first row that `from` ("<table> WHERE … ORDER BY …
    // LIMIT …") gives, as literals; empty when it gives none.
    QStringList Read(TMergeDatabase& db, const QString& from) const;
    // The rows whose key is beyond the key `values`, or up to it.
    QString Beyond(const QStringList& values) const;
    QString UpTo(const QStringList& values) const;

private:
    // A column, how a row's value of it is read (%1: the column), and what
    // goes before and after the text read to make its literal.
    struct TColumn {
        QString name;
        QString read;
        QString before;
        QString after;
    };

    // The rows whose key compares with `values` as `op` ("<=", ">") does,
    // spelled out column by column from column `from` on: the server does
    // not read "(a, b) > (x, y)" as a range of the key.
    QString Compared(const QStringList& values, const char* op, qsizetype from = 0) const;

    QList<TColumn> columns_;
};

}  // namespace olvek::merge
