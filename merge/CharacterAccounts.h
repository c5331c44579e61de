#pragma once

#include "merge/MergeDatabase.h"

#include <QString>

namespace olvek::merge {

// Gives the characters of a work table (`table`, qualified) the new names
// of their accounts: the type 1 rows of `renameTable` from server S to
// server M. An account is one player however its name is cased in the
// character rows, so the old names match by the sAccount column's collation.
// Returns the number of account renames; raises "改名未生效:" and an old
// name when the update did not change every row holding one.
qint64 RenameCharacterAccounts(TMergeDatabase& db, const QString& table, const QString& renameTable,
                               int srcServerId, int targetServerId);

}  // namespace olvek::merge
