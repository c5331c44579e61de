#pragma once

#include "merge/run/ServerTopology.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace olvek::merge {

// Keeps other runs and other clients away from the databases a run touches:
// a server lock on each database, taken on every node, refuses a second
// merge, dry run or restore of one of them; and the sessions of other
// clients on those databases are looked for, at the gates and again right
// before the swap.
class TRunExclusion {
public:
    explicit TRunExclusion(TServerTopology& topology) : topology_(topology) {}
    TRunExclusion(const TRunExclusion&) = delete;
    TRunExclusion& operator=(const TRunExclusion&) = delete;

    // Notes the database of each connected partition, once as its server
    // tells databases apart.
    void Collect(const QList<TPartition>& partitions);
    // Takes the lock of each database without waiting, on every node.
    // Returns the refusal naming the first database another run holds;
    // empty when all are taken.
    QString Lock();
    // Returns the refusal naming the first database that another session
    // (not the run's own, nor the server's threads) on any node has as its
    // current database; empty when there is none. A login without the
    // PROCESS right sees only its own sessions: that is logged once per
    // login, the first time.
    QString OtherSessions();
    // Why the run no longer holds a database's lock; empty when it holds all.
    QString LostLock();
    void Release() { databases_.clear(); }

private:
    // A database the run touches, once as its server tells databases apart.
    struct TDatabase {
        QString name;  // as configured
        TServer server;
    };
    QString LockName(const TDatabase& database) const;
    // The sessions of other clients whose current database is `database`,
    // as "id user@host", as each of the run's logins on each node sees them.
    QStringList SessionsOn(const TDatabase& database);

    TServerTopology& topology_;
    QList<TDatabase> databases_;
    QStringList toldLogins_;  // logins told to see only their own sessions
};

}  // namespace olvek::merge
