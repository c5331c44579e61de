#pragma once

#include "merge/names/MergeLedger.h"
#include "merge/names/WorkFills.h"
#include "merge/sql/MergeDatabase.h"

#include <QString>

namespace olvek::merge {

// The merges of one sub-partition (server id S) into the main partition
// (server id M). Every statement runs on the main partition's connection,
// but the fills handed to a second one; tables are qualified with their
// database names. Names compare as the server compares them. What a merge
// copies and gives is kept in the run's ledger. Errors are not caught here:
// they fail the merge run's partition loop.

// Records a new name (type 1 rename rows) for every account name of `source`
// that stands in `target` or that another sub-partition's account table
// brings in this run. `sourceDatabase` tells account tables apart: a second
// sub-partition of the same table gets the same new names. Neither account
// table is changed.
void MergeAccounts(TMergeDatabase& db, TMergeLedger& ledger, const QString& sourceDatabase,
                   const QString& source, const QString& target, const QString& renameTable,
                   int srcServerId, int targetServerId);

// Brings the sub-partition's characters (those the character filter does
// not delete) into `target`, moved to server M, with the recorded account
// renames and new names for clashing character names (type 2), and gives
// the same rows to a work table beside `source`. The main connection waits
// for `fills` to have filled `target`, and leaves the sub-partition's work
// table to `fills`; without it, it fills that table itself.
void MergePlayers(TMergeDatabase& db, TMergeLedger& ledger, const QString& characterFilter,
                  const QString& source, const QString& target, const QString& renameTable,
                  int srcServerId, int targetServerId, TWorkFills* fills = nullptr);

// The same for guilds (type 3), all on the main connection; the character
// filter plays no part.
void MergeGuilds(TMergeDatabase& db, TMergeLedger& ledger, const QString& source,
                 const QString& target, const QString& renameTable, int srcServerId,
                 int targetServerId);

// The rows of a sub-partition's table that the merge brings: its own
// (a table may hold other servers' rows too) that `keepCondition` keeps.
QString SubPartitionRows(const QString& keepCondition, int serverId);

// The condition that keeps a character through a copy: the filter names the
// characters to delete, so rows where it is not true (false or NULL) are kept.
QString KeptCharacters(const QString& characterFilter);

}  // namespace olvek::merge
