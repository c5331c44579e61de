#pragma once

#include "db/uDBEngine.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace olvek::merge {

// What keeps a run's databases to itself from its connection test to its end.
// The connection test's connections stay open for the whole run: they hold a
// server lock on every database the run touches, so a second merge, dry run
// or restore of one of them is refused, and they are the run's own sessions
// when other sessions on those databases are looked for.
class TRunGuard {
public:
    TRunGuard() = default;
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;

    // Connects to the database of each of `folders` in turn, logging each
    // test; at the first that fails, logs why and returns false.
    bool Connect(const QStringList& folders);
    // Takes the lock of each database without waiting. Returns the refusal
    // naming the first database another run holds; empty when all are taken.
    QString Lock();
    // Returns the refusal naming the first database that another session
    // (not the server's own threads) has as its current database; empty when
    // there is none.
    QString OtherSessions();
    // Closes the connections, which releases the locks.
    void Release();
    // The first database whose lock the run no longer holds (its connection
    // was lost meanwhile); empty when it holds them all.
    QString LostLock();

private:
    struct TConnection {
        QString serverKey;  // "host-port"
        std::unique_ptr<db::TDBManager> manager;
        QString id;  // the session's CONNECTION_ID()
        bool ignoreCase = false;
    };
    // A database the run touches, once as its server tells databases apart.
    struct TDatabase {
        QString name;       // as configured
        size_t connection;  // the first connection to its server
    };
    QString LockName(const TDatabase& database) const;
    // The sessions of other clients whose current database is `database`,
    // as "id user@host".
    QStringList SessionsOn(const TDatabase& database);

    std::vector<TConnection> connections_;
    QList<TDatabase> databases_;
};

}  // namespace olvek::merge
