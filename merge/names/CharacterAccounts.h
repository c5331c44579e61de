#pragma once

#include "merge/names/RenamedRows.h"
#include "merge/sql/MergeDatabase.h"

#include <QString>

namespace olvek::merge {

// Gives the character rows to bring the new names of their accounts: the
// type 1 rows of `renameTable` from server S to the rows' target server, in
// the order logged. An account is one player however its name is cased in
// the character rows, so the old names match by the source's sAccount
// column's collation.
void AddCharacterAccountRenames(TMergeDatabase& db, TRenamedRows& rows, const QString& renameTable,
                                int srcServerId);

}  // namespace olvek::merge
