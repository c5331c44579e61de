#pragma once

#include "merge/sql/MergeDatabase.h"

#include <QString>
#include <QStringList>

namespace olvek::merge {

// What a run needs of its logins, asked of the server before anything is
// made: a run that lacks a right would otherwise fail half-way. Rights are
// named as SHOW PRIVILEGES names them.
//
// The rights a login holds on a database are not what its grants add up
// to: of the database grants that match, the server takes the first in its
// own order and ignores the others; roles add theirs. So each right is
// tried by doing what it allows, and the server answers as it will answer
// the run. A trial that fails for another reason than a right (the server
// is read-only, say) raises the server's text.

// Whether the connection's login holds `right` on every database, itself or
// through its active role.
bool HoldsGlobalRight(TMergeDatabase& db, const QString& right);

// Those of `rights` (SELECT, INSERT, UPDATE, CREATE, DROP, ALTER, CREATE
// TEMPORARY TABLES, LOCK TABLES) the connection's login lacks on
// `database`, which need not exist yet. They are tried on a scratch table
// of the caller's own, which is gone again on return.
QStringList MissingRights(TMergeDatabase& db, const QString& database, const QStringList& rights);

// Those of `rights` (SELECT, LOCK TABLES) the connection's login lacks on
// `tables`, qualified names of a database the run only reads. They are
// tried on the tables themselves: each is read for no row, then all are
// locked for reading, without waiting, and let go at once.
QStringList MissingReadRights(TMergeDatabase& db, const QStringList& tables,
                              const QStringList& rights);

// The refusal of a run whose `login` lacks `rights` on `database`.
QString MissingRightsRefusal(const QString& login, const QString& database,
                             const QStringList& rights);

}  // namespace olvek::merge
