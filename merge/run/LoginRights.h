#pragma once

#include "merge/sql/MergeDatabase.h"

#include <QString>
#include <QStringList>

namespace olvek::merge {

// What a run needs of its logins, asked of the server before anything is
// made: a run that lacks a right would otherwise fail half-way.

// Whether the connection's login holds `right` (as SHOW PRIVILEGES names it)
// on every database.
bool HoldsGlobalRight(TMergeDatabase& db, const QString& right);

// Those of `rights` the connection's login does not hold on `database`
// (which need not exist yet), globally or on the database, as the server
// lists the login's privileges. Rights a login may have through a role are
// not listed there: a login with an active role is taken to hold them.
QStringList MissingRights(TMergeDatabase& db, const QString& database, const QStringList& rights,
                          bool ignoreCase);

// The refusal of a run whose `login` lacks `rights` on `database`.
QString MissingRightsRefusal(const QString& login, const QString& database,
                             const QStringList& rights);

}  // namespace olvek::merge
