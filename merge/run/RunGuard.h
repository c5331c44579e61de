#pragma once

#include "db/uDBEngine.h"
#include "merge/run/RunExclusion.h"
#include "merge/run/ServerTopology.h"
#include "merge/run/Swap.h"
#include "merge/run/TableLocks.h"
#include "merge/sql/Partition.h"
#include "merge/sql/RunSessions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace olvek::merge {

// What keeps a run's databases to itself from its connection test to its
// end: the servers and nodes it reaches (TServerTopology), the exclusion of
// other runs and clients (TRunExclusion), the read locks on the live tables
// (TTableLocks) and the swap (TSwap). The connection test's connections stay
// open for the whole run, and no connection of a run is ever replaced: one
// that is lost fails the run.
//
// A Galera cluster is one server of several nodes, each of which takes
// writes and keeps its own sessions and locks. On a cluster every partition
// is reached on every node as its own login, and all of the above holds on
// each node.
class TRunGuard {
public:
    using TServer = merge::TServer;

    // `clusterNodes`: the addresses the operator named for the nodes of a
    // cluster (see TServerTopology).
    explicit TRunGuard(const QStringList& clusterNodes) : topology_(sessions_, clusterNodes) {}
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;

    // Connects to the database of each of `partitions` in turn, and to
    // every node of a cluster, logging each test and the nodes found; at
    // the first that fails, logs why and returns false. Partitions are
    // named by their folders afterwards.
    bool Connect(const QList<TPartition>& partitions);
    TServer ServerOf(const QString& folder) const { return topology_.ServerOf(folder); }
    // The connection made for `folder`, as its partition's login, to the
    // server its configuration names.
    db::TDBManager& ConnectionOf(const QString& folder) {
        return *topology_.ConnectionOf(folder).manager;
    }
    QString Lock() { return exclusion_.Lock(); }
    QString OtherSessions() { return exclusion_.OtherSessions(); }
    // Takes the read locks (see TTableLocks::Lock) and opens the session
    // the swap will rename with.
    QString LockTables(const QList<TGuardedTable>& tables);
    void UnlockTables() { locks_.Unlock(); }
    // Right before the swap: every lock still held, no other session on the
    // run's databases, no writer waiting for a sub-partition's table.
    // Returns what fails, or empty.
    QString CheckBeforeSwap();
    // The swap (see TSwap::Run); the locks of the swapped tables are gone
    // after it, the others' are held still.
    QStringList Swap(const QList<TRenamePair>& renames, const std::function<void()>& checked = {}) {
        return swap_.Run(renames, checked);
    }
    // A writer waiting for a sub-partition's table: the table, or empty.
    QString QueuedWriter() { return locks_.QueuedWriter(); }
    // Why the run no longer holds a lock it took; empty when it holds all.
    QString LostLock();
    TRunSessions& Sessions() { return sessions_; }
    TServerTopology& Topology() { return topology_; }
    // Closes the connections, which releases every lock.
    void Release();

private:
    TRunSessions sessions_;
    TServerTopology topology_;
    TRunExclusion exclusion_{topology_};
    TTableLocks locks_{topology_};
    TSwap swap_{topology_, locks_};
};

}  // namespace olvek::merge
