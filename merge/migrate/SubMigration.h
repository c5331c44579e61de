#pragma once

#include "config/uSrvConfigure.h"
#include "gamedb/VarnEngine.DB.h"
#include "merge/sql/MergeDatabase.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace olvek::merge {

// A sub-partition on another database server is merged in two stages: its
// character table (its own rows, less those the delete options name), its
// guild table and its account table are first copied into the run's staging
// database on the main partition's server, made with the sub-partition
// tables' own definitions; the merge then takes the sub-partition from there
// like one in another database of the main server. The sub-partition's own
// server is only read. The staging database belongs to the run: made anew by
// each run that migrates the sub-partition, dropped when the run ends.

// "<main database>_migrate_<sub-partition server id>"
QString StagingDatabase(const QString& mainDatabase, int subServerId);

// The staging database's tables: the three copies and the work tables the
// merge makes beside them.
QStringList StagingTables(const gamedb::TVarnDBEngine& subEngine);

// The refusal when the staging database of `sub` already exists and holds
// anything (a table, a view, a routine, an event) a run does not make in it;
// empty otherwise. Asked on the main partition's server.
QString CheckStagingDatabase(TMergeDatabase& main, const QString& mainDatabase,
                             const config::TCustomDBSrvConfigure& sub,
                             const gamedb::TVarnDBEngine& subEngine);

// Copies the sub-partition into its staging database, with the log lines of
// the migration, and returns the number of its characters `keepCondition`
// (when given) left out. `copied` is told the name of each table once it is
// there. Raises on any failure, the staging database then left to
// DropStagingDatabase.
qint64 MigrateSub(TMergeDatabase& main, const QString& mainDatabase,
                  const config::TCustomDBSrvConfigure& sub, const gamedb::TVarnDBEngine& subEngine,
                  const QString& keepCondition,
                  const std::function<void(const QString& table)>& copied);

// Drops a staging database the run made.
void DropStagingDatabase(TMergeDatabase& main, const QString& staging);

}  // namespace olvek::merge
