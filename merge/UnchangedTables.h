#pragma once

#include "merge/MergeDatabase.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace olvek::merge {

// The live tables a run copies and what the server said of their last change
// before the run began copying them. The check before the swap fails when any
// of them changed since: the copy may have missed the change.
//
// The server keeps, for each table, the time of the last committed change at
// one-second resolution (information_schema.TABLES.UPDATE_TIME; InnoDB stamps
// it with the start time of the committing transaction). A later change shows
// as a different time as long as no later change can carry the time noted.
// So nothing is noted while a table's time is the current second, nor while
// another transaction that started in a noted second is still open: the run
// waits for the next second, or for that transaction to end.
class TUnchangedTables {
public:
    // Notes `tables` (back-quoted, qualified names) before their copies.
    void Note(TMergeDatabase& db, const QStringList& tables);

    // The first table noted that changed since, as Format("数据表 %s 在合并期间被修改");
    // empty when none did.
    QString Changed(TMergeDatabase& db) const;

private:
    struct TNoted {
        QString table;    // back-quoted
        QString changed;  // UPDATE_TIME as text; "-" for none
    };
    // The tables' UPDATE_TIME texts; `recent`, when given, receives the first
    // table whose time is the current second.
    static QStringList ChangeTimes(TMergeDatabase& db, const QStringList& tables, QString* recent);

    QList<TNoted> noted_;
};

}  // namespace olvek::merge
