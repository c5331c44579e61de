#pragma once

#include "config/uSrvConfigure.h"
#include "db/uDBEngine.h"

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
class TRunGuard {
public:
    // How the server of a partition tells itself apart: one server reached
    // under two host names is one server.
    struct TServer {
        QString identity;  // "hostname:port:datadir" as the server reports them
        bool ignoreCase = false;
    };

    TRunGuard() = default;
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;

    // Connects to the database of each of `folders` in turn, logging each
    // test; at the first that fails, logs why and returns false.
    bool Connect(const QStringList& folders);
    // The server of a connected folder's partition.
    TServer ServerOf(const QString& folder) const;
    // The connection made for `folder`, as its partition's login.
    db::TDBManager& ConnectionOf(const QString& folder);
    // Takes the lock of each database without waiting. Returns the refusal
    // naming the first database another run holds; empty when all are taken.
    QString Lock();
    // Returns the refusal naming the first database that another session
    // (not the server's own threads) has as its current database; empty when
    // there is none. A login without the PROCESS right sees only its own
    // sessions: that is logged once per login.
    QString OtherSessions();
    // Takes a read lock on every table, waiting at most ten seconds for the
    // transactions and locks of other sessions; reads go on, writes wait.
    // Returns the refusal naming a table it could not lock (holding none
    // then); empty when all are held.
    QString LockTables(const QList<TGuardedTable>& tables);
    // Lets every read lock go: the run ends without a swap.
    void UnlockTables();
    // The swap: sends `rename` (a RENAME TABLE of the swapped tables on the
    // server of `folder`) on a connection of its own, as the login of
    // `folder`, while the read locks are held. A RENAME TABLE takes its
    // tables one at a time and waits for each, and the server grants a table
    // whose rename waits before any writer queued behind its lock. So the lock of each swapped
    // table is let go only once a probe shows the rename waiting for that
    // table: a writer queued behind it then writes into the renamed table,
    // never into one about to become a backup. Raises the rename's failure,
    // or LostLock's before the rename is sent.
    void Swap(const QString& folder, const QString& rename);
    // Why the run no longer holds a lock it took (a connection holding it
    // was lost, and perhaps replaced meanwhile); empty when it holds them all.
    QString LostLock();
    // Closes the connections, which releases every lock.
    void Release();

private:
    struct TConnection {
        QString folder;
        QString login;  // the configuration's user name
        TServer server;
        std::unique_ptr<db::TDBManager> manager;
        QString id;                    // the session's CONNECTION_ID()
        bool seesAllSessions = false;  // holds the PROCESS right
        bool holdsTables = false;      // holds read locks
        QString swappedTable;          // the one table a swapped table's session holds
    };
    // A database the run touches, once as its server tells databases apart.
    struct TDatabase {
        QString name;       // as configured
        size_t connection;  // the first connection to its server
    };
    size_t FirstConnectionTo(const QString& identity) const;
    // A new connection for `folder`, as its partition's login.
    TConnection Open(const QString& folder) const;
    // Locks `tables` on `connection`; returns the refusal naming the first
    // table another session keeps it from locking, or empty.
    QString LockOn(TConnection& connection, const QStringList& tables);
    QString LockName(const TDatabase& database) const;
    // The sessions of other clients whose current database is `database`,
    // as "id user@host", as each of the run's logins on its server sees them.
    QStringList SessionsOn(const TDatabase& database);
    // The first of `tables` that another session keeps `connection` from
    // locking; empty when none does now.
    QString BusyTable(TConnection& connection, const QStringList& tables);
    void UnlockTables(TConnection& connection);
    // Lets each swapped table go once a probe shows the rename waiting for
    // it, until none is held or the rename has ended.
    void LetSwappedTablesGo(const config::TCustomDBSrvConfigure& partition,
                            const std::atomic<bool>& renameEnded);

    std::vector<TConnection> connections_;
    QList<TDatabase> databases_;
};

}  // namespace olvek::merge
