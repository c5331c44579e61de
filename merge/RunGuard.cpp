/*
 * Keeps a merge or restore run's databases to itself through connections opened at the connection
 * test. Connect opens one connection per partition folder and records each distinct database
 * against the first connection to its server. Lock takes a named server lock per database on that
 * connection, OtherSessions looks for foreign sessions, and LockTables takes the read locks. Swap
 * sends the final RENAME TABLE from a thread of its own while letting the swapped tables' locks go
 * one by one. LostLock re-checks that the sessions holding these locks are still the ones that
 * took them, and Release drops every connection.
 */
#include "merge/RunGuard.h"

#include "merge/LoginRights.h"
#include "merge/ManagerDatabase.h"
#include "merge/Partition.h"
#include "merge/RenameLog.h"
#include "merge/RunLog.h"
#include "merge/ServerNames.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <thread>

namespace olvek::merge {

namespace {

// A session that is closing (a connection of an earlier run, say) may still
// be listed for a moment: sessions found are looked for again for this long
// before they refuse the run.
constexpr int kSessionRecheckMs = 200;
// With these values a database whose foreign sessions do not clear is refused after about two
// seconds of rechecks (10 × 200 ms).
constexpr int kSessionRechecks = 10;
// Sessions named in a refusal; the rest are counted.
constexpr qsizetype kSessionsNamed = 5;
// How long taking the read locks waits for other sessions' transactions and
// locks, and how long each table is tried alone to find the one in use.
constexpr int kTableLockWaitSeconds = 10;
constexpr int kBusyTableWaitSeconds = 1;
// How often the swap looks which swapped tables the rename waits for.
constexpr int kSwapPollMs = 1;

QString Readable(const QString& table) {
    return TableNameParts(table).join(QLatin1Char('.'));
}

// The error carries only the server's text here, so the timeout is recognised by that phrase; any
// other failure is not treated as a busy table.
bool IsLockWaitTimeout(const std::exception& error) {
    return QString::fromUtf8(error.what()).contains(QLatin1String("Lock wait timeout"));
}

// A server reached under two host names still reports the same @@hostname, @@port and @@datadir,
// so the identity compares servers, not addresses.
TRunGuard::TServer ReadServer(TMergeDatabase& db) {
    QString identity;
    db.ForEachRow(QStringLiteral("SELECT @@hostname AS h, @@port AS p, @@datadir AS d"),
                  {QStringLiteral("h"), QStringLiteral("p"), QStringLiteral("d")},
                  [&](const QStringList& row) { identity = row.join(QLatin1Char(':')); });
    return {identity, NamesIgnoreCase(db)};
}

}  // namespace

TRunGuard::TConnection TRunGuard::Open(const QString& folder) const {
    const config::TCustomDBSrvConfigure partition = ReadPartitionConfig(folder);
    TConnection connection;
    connection.folder = folder;
    connection.login = partition.DBUserName();
    connection.manager = ConnectPartition(partition);
    TManagerDatabase db(*connection.manager);
    // Kept so that SessionsOn can leave the run's own sessions out and LostLock can tell a
    // replaced session from the original one.
    connection.id =
        db.SelectFirstText(QStringLiteral("SELECT CONNECTION_ID() AS id"), QStringLiteral("id"));
    connection.server = ReadServer(db);
    connection.seesAllSessions = HoldsGlobalRight(db, QStringLiteral("PROCESS"));
    return connection;
}

bool TRunGuard::Connect(const QStringList& folders) {
    for (const QString& folder : folders) {
        const QString path = config::PartitionConfigFileName(folder);
        AddLog(QStringLiteral("测试数据库链接:") + path);
        try {
            // A failure returns at once; the connections already opened stay in connections_ until
            // Release.
            connections_.push_back(Open(folder));
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("数据库链接失败:") + path + QStringLiteral(" E:") +
                   QString::fromUtf8(error.what()));
            return false;
        }
        // The lock and the read locks go to the first connection of the
        // database's server.
        const size_t first = FirstConnectionTo(connections_.back().server.identity);
        // Each database is recorded against the first connection to its server and compared under
        // that server's case rule. Two partitions on one server sharing database game give one
        // entry and one lock, while game on a second server gives another.
        const bool ignoreCase = connections_[first].server.ignoreCase;
        const QString database = ReadPartitionConfig(folder).DBDataBase();
        const QString key = ServerName(database, ignoreCase);
        const bool known =
            std::any_of(databases_.begin(), databases_.end(), [&](const TDatabase& d) {
                return d.connection == first && ServerName(d.name, ignoreCase) == key;
            });
        if (!known) {
            databases_.append({database, first});
        }
    }
    return true;
}

size_t TRunGuard::FirstConnectionTo(const QString& identity) const {
    size_t first = 0;
    while (connections_[first].server.identity != identity) {
        ++first;
    }
    return first;
}

// The first match wins. The connections LockTables adds for swapped tables repeat a folder but
// come after the ones Connect made, so this and ConnectionOf return the Connect-time connection.
TRunGuard::TServer TRunGuard::ServerOf(const QString& folder) const {
    for (const TConnection& connection : connections_) {
        if (connection.folder == folder) {
            return connection.server;
        }
    }
    throw std::logic_error("no connection for " + folder.toStdString());
}

db::TDBManager& TRunGuard::ConnectionOf(const QString& folder) {
    for (TConnection& connection : connections_) {
        if (connection.folder == folder) {
            return *connection.manager;
        }
    }
    throw std::logic_error("no connection for " + folder.toStdString());
}

// The name is taken as ServerName gives it under the server's case rule, so two spellings that the
// server treats as one database share one lock.
QString TRunGuard::LockName(const TDatabase& database) const {
    return QStringLiteral("olvek-merge:") +
           ServerName(database.name, connections_[database.connection].server.ignoreCase);
}

QString TRunGuard::Lock() {
    for (const TDatabase& database : databases_) {
        TManagerDatabase db(*connections_[database.connection].manager);
        // GET_LOCK with timeout 0 answers 1 only when the lock is taken now, and anything else
        // refuses. Locks already taken for earlier databases stay held until Release.
        const QString taken = db.SelectFirstText(
            QStringLiteral("SELECT GET_LOCK(%1, 0) AS l").arg(QuoteName(LockName(database))),
            QStringLiteral("l"));
        if (taken != QLatin1String("1")) {
            return QStringLiteral("数据库 %1 正在被另一个合区或恢复任务使用,请等待其结束。")
                .arg(database.name);
        }
    }
    return QString();
}

QStringList TRunGuard::SessionsOn(const TDatabase& database) {
    const TServer& server = connections_[database.connection].server;
    QStringList own;
    // Every run connection on this server counts as its own, so the run's sessions are never
    // reported.
    for (const TConnection& other : connections_) {
        if (other.server.identity == server.identity) {
            own << other.id;
        }
    }
    const QString name = ServerName(database.name, server.ignoreCase);
    QStringList sessions;
    // Each login sees at least its own sessions, so every login of the run
    // on the server looks.
    for (TConnection& connection : connections_) {
        if (connection.server.identity != server.identity) {
            continue;
        }
        TManagerDatabase(*connection.manager)
            .ForEachRow(QStringLiteral("SELECT ID AS id, USER AS user, HOST AS host, DB AS db "
                                       "FROM information_schema.PROCESSLIST WHERE DB IS NOT NULL "
                                       "AND COMMAND <> 'Daemon' AND USER <> 'system user' "
                                       "ORDER BY ID"),
                        {QStringLiteral("id"), QStringLiteral("user"), QStringLiteral("host"),
                         QStringLiteral("db")},
                        [&](const QStringList& row) {
                            const QString session =
                                QStringLiteral("%1 %2@%3").arg(row[0], row[1], row[2]);
                            // A session that several logins see is kept once, since it is compared
                            // by its whole "id user@host" text.
                            if (!own.contains(row[0]) && !sessions.contains(session) &&
                                ServerName(row[3], server.ignoreCase) == name) {
                                sessions << session;
                            }
                        });
    }
    return sessions;
}

QString TRunGuard::OtherSessions() {
    QStringList told;
    for (const TConnection& connection : connections_) {
        if (!connection.seesAllSessions && !told.contains(connection.login)) {
            told << connection.login;
            AddLog(QStringLiteral("登录 %1 没有 PROCESS 权限,只检查该登录的连接")
                       .arg(connection.login));
        }
    }
    for (const TDatabase& database : databases_) {
        QStringList sessions = SessionsOn(database);
        // Rechecking stops as soon as the list is empty; the first database still in use ends the
        // whole check.
        for (int again = 0; !sessions.isEmpty() && again < kSessionRechecks; ++again) {
            QThread::msleep(kSessionRecheckMs);
            sessions = SessionsOn(database);
        }
        if (sessions.isEmpty()) {
            continue;
        }
        // Example: seven sessions name the first five and add 等 2 个.
        QString list = sessions.mid(0, kSessionsNamed).join(QStringLiteral(", "));
        if (sessions.size() > kSessionsNamed) {
            list += QStringLiteral(" 等 %1 个").arg(sessions.size() - kSessionsNamed);
        }
        return QStringLiteral("数据库 %1 仍有其他连接:%2。请先停止使用该数据库的游戏服务器和工具。")
            .arg(database.name, list);
    }
    return QString();
}

QString TRunGuard::LockTables(const QList<TGuardedTable>& tables) {
    // Each table once as its server tells names apart (a table named twice
    // in one LOCK TABLES is an error): those the swap leaves by the first
    // connection to their server, each swapped one by a session of its own.
    std::vector<QStringList> held(connections_.size());
    std::vector<QStringList> keys(connections_.size());
    QList<TGuardedTable> swapped;
    // A table listed twice, or in two spellings that ServerName folds together, is locked only
    // once, by whichever entry comes first.
    for (const TGuardedTable& guarded : tables) {
        const size_t first = FirstConnectionTo(ServerOf(guarded.folder).identity);
        const QString key = ServerName(guarded.table, connections_[first].server.ignoreCase);
        if (keys[first].contains(key)) {
            continue;
        }
        keys[first] << key;
        if (guarded.swapped) {
            swapped << guarded;
        } else {
            held[first] << guarded.table;
        }
    }
    QString refusal;
    // Held tables are locked before any swapped table gets its session, and the first refusal
    // stops both loops.
    for (size_t i = 0; i < held.size() && refusal.isEmpty(); ++i) {
        if (!held[i].isEmpty()) {
            refusal = LockOn(connections_[i], held[i]);
        }
    }
    for (qsizetype i = 0; i < swapped.size() && refusal.isEmpty(); ++i) {
        // Each swapped table gets a new connection as its folder's login. It is remembered in
        // swappedTable so that LetSwappedTablesGo can find it, and SessionsOn counts it as the
        // run's own.
        connections_.push_back(Open(swapped[i].folder));
        connections_.back().swappedTable = swapped[i].table;
        refusal = LockOn(connections_.back(), {swapped[i].table});
    }
    if (!refusal.isEmpty()) {
        // On refusal every lock taken so far is let go, so the run holds none.
        UnlockTables();
    }
    return refusal;
}

QString TRunGuard::LockOn(TConnection& connection, const QStringList& tables) {
    TManagerDatabase db(*connection.manager);
    // Example: tables a and b give LOCK TABLES a READ, b READ, waiting at most ten seconds. A
    // failure other than a lock-wait timeout propagates, and after a timeout holdsTables stays
    // false.
    db.ExecSQL(QStringLiteral("SET SESSION lock_wait_timeout = %1").arg(kTableLockWaitSeconds));
    try {
        db.ExecSQL(QStringLiteral("LOCK TABLES ") + tables.join(QStringLiteral(" READ, ")) +
                   QStringLiteral(" READ"));
    } catch (const std::exception& error) {
        if (!IsLockWaitTimeout(error)) {
            throw;
        }
        QString busy = tables.size() == 1 ? tables.front() : BusyTable(connection, tables);
        // When no table stays busy by the time each is tried alone, the first table is named.
        if (busy.isEmpty()) {
            busy = tables.front();
        }
        return QStringLiteral(
                   "数据表 %1 正被其他会话使用,无法锁定。请先停止使用该数据库的游戏服务器和工具。")
            .arg(Readable(busy));
    }
    connection.holdsTables = true;
    return QString();
}

QString TRunGuard::BusyTable(TConnection& connection, const QStringList& tables) {
    TManagerDatabase db(*connection.manager);
    db.ExecSQL(QStringLiteral("SET SESSION lock_wait_timeout = %1").arg(kBusyTableWaitSeconds));
    QString busy;
    for (const QString& table : tables) {
        try {
            // Within one session each LOCK TABLES lets the previous lock go, so at most one table
            // is held at a time, and UNLOCK TABLES drops the last.
            db.ExecSQL(QStringLiteral("LOCK TABLES %1 READ").arg(table));
        } catch (const std::exception& error) {
            if (!IsLockWaitTimeout(error)) {
                throw;
            }
            busy = table;
            break;
        }
    }
    db.ExecSQL(QStringLiteral("UNLOCK TABLES"));
    return busy;
}

void TRunGuard::UnlockTables(TConnection& connection) {
    if (!connection.holdsTables) {
        return;
    }
    // The flag is cleared before the statement, so a failed unlock is not tried again.
    connection.holdsTables = false;
    try {
        TManagerDatabase(*connection.manager).ExecSQL(QStringLiteral("UNLOCK TABLES"));
    } catch (const std::exception&) {
        // A lost connection's locks went with its session.
    }
}

void TRunGuard::UnlockTables() {
    for (TConnection& connection : connections_) {
        UnlockTables(connection);
    }
}

void TRunGuard::Swap(const QString& folder, const QString& rename) {
    const QString lost = LostLock();
    if (!lost.isEmpty()) {
        throw std::runtime_error(lost.toStdString());
    }
    const config::TCustomDBSrvConfigure partition = ReadPartitionConfig(folder);
    std::atomic<qint64> renamer{0};  // the rename's session, once connected
    std::atomic<bool> ended{false};
    std::exception_ptr failure;
    // The rename runs on its own thread because it blocks on the read locks this thread must let
    // go. renamer stays 0 until its session id is known, and failure is read only after join.
    std::thread renaming([&] {
        try {
            const std::unique_ptr<db::TDBManager> manager = ConnectPartition(partition);
            TManagerDatabase db(*manager);
            renamer = db.SelectFirstText(QStringLiteral("SELECT CONNECTION_ID() AS id"),
                                         QStringLiteral("id"))
                          .toLongLong();
            db.ExecSQL(rename);
        } catch (...) {
            failure = std::current_exception();
        }
        ended = true;
    });
    try {
        LetSwappedTablesGo(partition, ended);
    } catch (...) {
        // The rename waits for locks that stay: it is called off first.
        while (!ended && renamer == 0) {
            QThread::msleep(kSwapPollMs);
        }
        if (!ended) {
            try {
                TManagerDatabase(
                    *connections_[FirstConnectionTo(ServerOf(folder).identity)].manager)
                    .ExecSQL(QStringLiteral("KILL QUERY %1").arg(renamer.load()));
            } catch (const std::exception&) {
                // Its connection, if lost, took the rename with it.
            }
        }
        // Joining on both paths is required, because destroying a joinable std::thread terminates
        // the program.
        renaming.join();
        throw;
    }
    renaming.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TRunGuard::LetSwappedTablesGo(const config::TCustomDBSrvConfigure& partition,
                                   const std::atomic<bool>& renameEnded) {
    // The probe reads a swapped table without waiting: it cannot while the
    // rename waits for the table (or holds it).
    const std::unique_ptr<db::TDBManager> probe = ConnectPartition(partition);
    TManagerDatabase probeDb(*probe);
    // With a zero wait, the probe's read fails at once with a lock-wait timeout whenever the
    // rename holds or waits for that table, and succeeds otherwise.
    probeDb.ExecSQL(QStringLiteral("SET SESSION lock_wait_timeout = 0"));
    const auto renameWaitsFor = [&probeDb](const QString& table) {
        try {
            probeDb.SelectFirstText(QStringLiteral("SELECT 1 AS x FROM %1 LIMIT 0").arg(table),
                                    QStringLiteral("x"));
            return false;
        } catch (const std::exception& error) {
            if (!IsLockWaitTimeout(error)) {
                throw;
            }
            return true;
        }
    };
    // Each pass lets go of the tables the rename now waits for and keeps polling the rest every
    // millisecond; it stops once no swapped table is held or the rename thread has ended.
    for (bool held = true; held && !renameEnded;) {
        held = false;
        for (TConnection& connection : connections_) {
            if (connection.swappedTable.isEmpty() || !connection.holdsTables) {
                continue;
            }
            if (renameWaitsFor(connection.swappedTable)) {
                UnlockTables(connection);
            } else {
                held = true;
            }
        }
        QThread::msleep(kSwapPollMs);
    }
}

QString TRunGuard::LostLock() {
    // A lost connection the database layer replaced answers with a new id.
    const auto same = [](TConnection& connection, const QString& also) {
        // Example: with stored id 42, the check for a database sends SELECT CONNECTION_ID() = 42
        // AND IS_USED_LOCK('olvek-merge:game') = CONNECTION_ID(), which is 1 only while the same
        // session still holds the lock.
        return TManagerDatabase(*connection.manager)
                   .SelectFirstText(QStringLiteral("SELECT CONNECTION_ID() = %1%2 AS held")
                                        .arg(connection.id, also),
                                    QStringLiteral("held")) == QLatin1String("1");
    };
    for (const TDatabase& database : databases_) {
        if (!same(connections_[database.connection],
                  QStringLiteral(" AND IS_USED_LOCK(%1) = CONNECTION_ID()")
                      .arg(QuoteName(LockName(database))))) {
            return QStringLiteral("数据库 %1 的合区锁已丢失").arg(database.name);
        }
    }
    for (TConnection& connection : connections_) {
        // A connection holding tables needs only the same session id, because its read locks ended
        // with any earlier session.
        if (connection.holdsTables && !same(connection, QString())) {
            return QStringLiteral("数据库 %1 上锁定数据表的连接已断开,数据表的读锁已丢失")
                .arg(ReadPartitionConfig(connection.folder).DBDataBase());
        }
    }
    return QString();
}

void TRunGuard::Release() {
    // databases_ goes first since its entries index into connections_. Destroying each manager
    // closes its session, and closing the session frees its GET_LOCK and table locks.
    databases_.clear();
    connections_.clear();
}

}  // namespace olvek::merge
