#pragma once

#include "merge/sql/MergeDatabase.h"

#include <QList>
#include <QString>

namespace olvek::merge {

// The plain (non-unique) keys of a table, as its definition states them, in
// order. A work table filled by a bulk copy is made without them and gets
// them back in one statement afterwards: building an index once is far
// cheaper than keeping it up row by row, and adding them in their order
// leaves the table's definition exactly that of its model.
class TDeferredKeys {
public:
    // The plain keys of `model` (a table name as statements use it).
    static TDeferredKeys Of(TMergeDatabase& db, const QString& model);

    // Takes the keys off `table`, an empty copy of the model.
    void Drop(TMergeDatabase& db, const QString& table) const;
    // Gives them back to `table`.
    void Add(TMergeDatabase& db, const QString& table) const;

private:
    struct TKey {
        QString name;        // back-quoted
        QString definition;  // "KEY `name` (`column`) USING BTREE ..."
    };
    // One ALTER TABLE of `table` with a clause per key; none without keys.
    template <typename Clause>
    void Alter(TMergeDatabase& db, const QString& table, Clause clause) const;

    QList<TKey> keys_;
};

}  // namespace olvek::merge
