#pragma once

#include "merge/run/ServerTopology.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

namespace olvek::merge {

// A live table the run keeps writers out of: `table` qualified as
// QualifiedTableName gives it, on the server of the partition in `folder`.
struct TGuardedTable {
    QString folder;
    QString table;
    bool swapped = false;  // the swap renames it
    // A table of a sub-partition: a write held back until the run ends goes
    // into a partition the merge retires.
    bool retired = false;
};

// Read locks that keep writers out of the live tables a run copies, from
// before the first copy until the swap; reads go on, writes wait. The first
// connection to each node holds those of the tables the swap leaves; each
// table the swap renames is held by a session of its own on each node, so
// that the swap can let them go one at a time. Probe sessions, one per login
// and node, look at what waits on the tables without waiting themselves.
class TTableLocks {
public:
    // One table held on one node.
    struct THeld {
        TGuardedTable guarded;
        int node = -1;
        TRunConnection* holder = nullptr;
        TRunConnection* probe = nullptr;
        bool holds = false;
    };

    explicit TTableLocks(TServerTopology& topology) : topology_(topology) {}
    TTableLocks(const TTableLocks&) = delete;
    TTableLocks& operator=(const TTableLocks&) = delete;

    // Takes a read lock on every table on every node, waiting at most ten
    // seconds for the transactions and locks of other sessions. On a
    // cluster it then waits until every node has applied what the others
    // committed before the locks. Returns the refusal naming a table it
    // could not lock, or a node that did not catch up (holding no lock
    // then); empty when all are held.
    QString Lock(const QList<TGuardedTable>& tables);
    // Lets every read lock go. A session that was lost meanwhile had let its
    // lock go already.
    void Unlock();
    // Lets the lock of `held` go; raises when its session was lost, as its
    // lock went at a moment nobody knows.
    void Unlock(THeld& held);

    // The swapped tables, each on each node.
    std::vector<THeld*> Swapped();
    // The probe session on `node` as `folder`'s login.
    TRunConnection& ProbeOn(const QString& folder, int node);
    // Whether another session waits for a lock of the exclusive kind on
    // `held`'s table (a rename, LOCK TABLES … WRITE, a change of the table,
    // FLUSH TABLES of it): a read of the table cannot start then. On a
    // cluster such a change that reached the node aborts the read instead.
    bool ExclusivePending(const THeld& held);
    // The first of the retired tables on which a writer waits; empty when
    // none does.
    QString QueuedWriter();
    // Why the run no longer holds a table lock it took; empty when it holds all.
    QString LostLock();
    // Forgets the locks and probes: the run's connections are closing.
    void Release();

private:
    // Notes each table once, on each node its holder will hold it on: the
    // first connection to the node for a table the swap leaves, a session of
    // its own (opened when locking) for a swapped one.
    void Collect(const QList<TGuardedTable>& tables);
    // The probe session for `held`, opened the first time.
    TRunConnection& ProbeFor(const THeld& held);
    // Locks `tables` on `connection`; returns the refusal naming the first
    // table another session keeps it from locking, or empty.
    QString LockOn(TRunConnection& connection, const QStringList& tables);
    // The first of `tables` that another session keeps `connection` from
    // locking; empty when none does now.
    QString BusyTable(TRunConnection& connection, const QStringList& tables);
    // On each cluster: waits until every node has committed what any node
    // had committed once the locks were held. Returns the refusal naming a
    // node that did not, or empty.
    QString NodesCaughtUp();

    TServerTopology& topology_;
    std::vector<THeld> held_;
    std::vector<TRunConnection*> lockedSessions_;  // holding locks now
    // The probe sessions by login's folder and node.
    std::map<std::pair<QString, int>, TRunConnection*> probes_;
};

// A table name as messages show it: db.table.
QString ReadableTable(const QString& table);

}  // namespace olvek::merge
