#pragma once

#include "merge/run/RunGuard.h"
#include "merge/sql/Partition.h"

#include <QList>
#include <QString>

namespace olvek::merge {

// The connections a run holds at once, at most, as the login of the
// partition in `folder`, on each node of that partition's server.
struct TConnectionNeed {
    QString folder;
    int connections = 0;
};

// What a merge (or dry run) of `partitions`, the main partition first,
// holds: on the main partition's server as its login, the connection test's
// connection, a session per swapped table, a probe, the rename's session,
// the main database's engine and the copies' two connections; as each
// sub-partition's login on its server, the connection test's connection and
// its engine, and on another server also a probe and the migration's reader.
QList<TConnectionNeed> MergeConnections(const QList<TPartition>& partitions,
                                        const TRunGuard& guard);
// What a restore of `main` holds: the connection test's connection, a
// session per swapped table, a probe, the rename's session and the engine.
QList<TConnectionNeed> RestoreConnections(const TPartition& main);

// The refusal when a login's max_user_connections, or the server's
// max_connections, leaves fewer connections free (besides the run's own)
// than `needs` add up to on a server; empty when there are enough.
QString CheckConnectionLimits(TRunGuard& guard, const QList<TConnectionNeed>& needs);

}  // namespace olvek::merge
