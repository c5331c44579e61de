#pragma once

#include "db/uDBEngine.h"
#include "merge/sql/Partition.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

namespace olvek::merge {

// A live table the guard keeps writers out of: `table` qualified as
// QualifiedTableName gives it, on the server of the partition in `folder`.
// `swapped` when the swap renames it.
struct TGuardedTable {
    QString folder;
    QString table;
    bool swapped = false;
};

// What keeps a run's databases to itself from its connection test to its end.
// The connection test's connections stay open for the whole run: they hold a
// server lock on every database the run touches, so a second merge, dry run
// or restore of one of them is refused; and they are the run's own sessions
// when other sessions on those databases are looked for. Read locks keep
// writers out of the live tables the run copies until the swap: the first
// connection to each server holds those of the tables the swap leaves, and
// each table the swap renames is held by a session of its own, so that the
// swap can let them go one at a time (see Swap).
//
// A Galera cluster is one server of several nodes, each of which takes
// writes and keeps its own sessions and locks. On a cluster every partition
// is reached on every node as its own login, and all of the above holds on
// each node.
class TRunGuard {
public:
    // How the server of a partition tells itself apart: one server reached
    // under two host names is one server, and so are the nodes of a cluster.
    struct TServer {
        // "hostname:port:datadir" as the server reports them; for a cluster
        // "cluster:" and the cluster's state UUID.
        QString identity;
        bool ignoreCase = false;
    };

    TRunGuard() = default;
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;

    // Connects to the database of each of `partitions` in turn, and to
    // every other node of a cluster, logging each test and the nodes found;
    // at the first that fails, logs why and returns false. Partitions are
    // named by their folders afterwards.
    bool Connect(const QList<TPartition>& partitions);
    // The server of a connected folder's partition.
    TServer ServerOf(const QString& folder) const;
    // The connection made for `folder`, as its partition's login, to the
    // server its configuration names.
    db::TDBManager& ConnectionOf(const QString& folder);
    // Takes the lock of each database without waiting, on every node.
    // Returns the refusal naming the first database another run holds;
    // empty when all are taken.
    QString Lock();
    // Returns the refusal naming the first database that another session
    // (not the server's own threads) on any node has as its current
    // database; empty when there is none. A login without the PROCESS right
    // sees only its own sessions: that is logged once per login.
    QString OtherSessions();
    // Takes a read lock on every table on every node, waiting at most ten
    // seconds for the transactions and locks of other sessions; reads go on,
    // writes wait. On a cluster it then waits until every node has applied
    // what the others committed before the locks. Returns the refusal naming
    // a table it could not lock, or a node that did not catch up (holding
    // no lock then); empty when all are held.
    QString LockTables(const QList<TGuardedTable>& tables);
    // Lets every read lock go: the run ends without a swap.
    void UnlockTables();
    // The swap: sends `rename` (a RENAME TABLE of the swapped tables on the
    // server of `folder`) on a connection of its own, as the login of
    // `folder`, while the read locks are held. A RENAME TABLE takes its
    // tables one at a time and waits for each, and the server grants a table
    // whose rename waits before any writer queued behind its lock. So the
    // lock of each swapped table is let go only once a probe shows the rename
    // waiting for that table: a writer queued behind it then writes into the
    // renamed table, never into one about to become a backup. A cluster runs
    // the rename on every node in the same order as every write; each node's
    // locks wait for the rename to reach that node. Raises the rename's
    // failure, or LostLock's before the rename is sent.
    void Swap(const QString& folder, const QString& rename);
    // Why the run no longer holds a lock it took (a connection holding it
    // was lost, and perhaps replaced meanwhile); empty when it holds them all.
    QString LostLock();
    // Closes the connections, which releases every lock.
    void Release();

private:
    struct TConnection {
        TPartition partition;  // as configured
        QString address;       // "host:port" it reached
        TServer server;
        QString node;  // "hostname:port:datadir" of the server process it reached
        // The addresses of the cluster's nodes, as the server reports them;
        // empty when it is not a cluster.
        QStringList clusterNodes;
        std::unique_ptr<db::TDBManager> manager;
        QString id;                    // the session's CONNECTION_ID()
        bool seesAllSessions = false;  // holds the PROCESS right
        bool holdsTables = false;      // holds read locks
        QString swappedTable;          // the one table a swapped table's session holds
    };
    // A database the run touches, once as its server tells databases apart.
    struct TDatabase {
        QString name;  // as configured
        TServer server;
    };
    // A new connection as `partition`'s login, to the server its
    // configuration names or to the cluster node at `address`.
    static TConnection Open(const TPartition& partition, const QString& address = QString());
    // The first connection of a connected folder, and its partition.
    size_t FirstConnectionOf(const QString& folder) const;
    const TPartition& PartitionOf(const QString& folder) const;
    // Connects `partition` to every node of the cluster its first connection
    // reached but that one; logs why and returns false when one fails.
    bool ReachOtherNodes(const TPartition& partition);
    // The first connection to each node of server `identity`, in the order
    // of the nodes' own identities, so two runs take their locks in one order.
    std::vector<size_t> FirstConnectionPerNode(const QString& identity) const;
    bool IsCluster(const QString& identity) const;
    // Locks `tables` on `connection`; returns the refusal naming the first
    // table another session keeps it from locking, or empty.
    QString LockOn(TConnection& connection, const QStringList& tables);
    // On each cluster: waits until every node has committed what any node
    // had committed once the locks were held. Returns the refusal naming a
    // node that did not, or empty.
    QString NodesCaughtUp();
    QString LockName(const TDatabase& database) const;
    // The sessions of other clients whose current database is `database`,
    // as "id user@host", as each of the run's logins on each node sees them.
    QStringList SessionsOn(const TDatabase& database);
    // The first of `tables` that another session keeps `connection` from
    // locking; empty when none does now.
    QString BusyTable(TConnection& connection, const QStringList& tables);
    void UnlockTables(TConnection& connection);
    // Lets each swapped table go once a probe on its node shows the rename
    // waiting for it, until none is held; on the rename's own node also once
    // the rename has ended, and everywhere once it has failed.
    void LetSwappedTablesGo(const TPartition& partition, const QString& renameNode,
                            const std::atomic<bool>& renameEnded,
                            const std::atomic<bool>& renameFailed);
    // Calls off a rename that waits for locks that stay. Returns false when
    // the server cannot (a cluster's rename runs on every node once sent).
    bool CallOff(const TPartition& partition, qint64 renamer);

    std::vector<TConnection> connections_;
    QList<TDatabase> databases_;
};

}  // namespace olvek::merge
