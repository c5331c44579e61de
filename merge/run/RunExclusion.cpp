/*
 * Keeps other runs and other clients away from a run's databases, using a named server lock per
 * database and a scan of the process list. Collect builds databases_, one entry per database per
 * server, with names compared the way that server compares them. Lock, OtherSessions and LostLock
 * then walk databases_ and, through the topology, use the first connection on each node of that
 * database's server. A lock taken with GET_LOCK belongs to the session that took it, so these
 * locks stay held only while those connections are open. Release here only forgets the list;
 * closing the connections is what frees the locks.
 */
#include "merge/run/RunExclusion.h"

#include "merge/record/RunLog.h"
#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/Quoting.h"
#include "merge/sql/ServerNames.h"

#include <QThread>

#include <algorithm>

namespace olvek::merge {

namespace {

// A session that is closing (a connection of an earlier run, say) may still
// be listed for a moment: sessions found are looked for again for this long
// before they refuse the run.
constexpr int kSessionRecheckMs = 200;
// A session that is still listed gets up to ten rechecks 200 ms apart, about two seconds in total,
// to disappear before it refuses the run.
constexpr int kSessionRechecks = 10;
// Sessions named in a refusal; the rest are counted.
constexpr qsizetype kSessionsNamed = 5;

}  // namespace

void TRunExclusion::Collect(const QList<TPartition>& partitions) {
    for (const TPartition& partition : partitions) {
        // ServerOf throws for a folder that has no connection, so every partition passed here must
        // already be connected.
        const TServer server = topology_.ServerOf(partition.folder);
        const QString database = partition.config.DBDataBase();
        // On a server that ignores case, "Game" and "game" make one key. Comparing the identity as
        // well keeps databases of the same name on different servers apart.
        const QString key = ServerName(database, server.ignoreCase);
        const bool known =
            std::any_of(databases_.begin(), databases_.end(), [&](const TDatabase& d) {
                return d.server.identity == server.identity &&
                       ServerName(d.name, server.ignoreCase) == key;
            });
        if (!known) {
            // The entry keeps the name as first configured; that name is the one used in messages.
            databases_.append({database, server});
        }
    }
}

QString TRunExclusion::LockName(const TDatabase& database) const {
    // Built from the server's form of the name, so every spelling of one database on a
    // case-insensitive server maps to the same lock.
    return QStringLiteral("olvek-merge:") + ServerName(database.name, database.server.ignoreCase);
}

QString TRunExclusion::Lock() {
    for (const TDatabase& database : databases_) {
        // Each cluster node keeps its own locks, so the lock is taken once on every node of the
        // database's server.
        for (TRunConnection* node : topology_.FirstPerNode(database.server.identity)) {
            TManagerDatabase db(*node->manager);
            // GET_LOCK with a timeout of 0 returns 1 when taken, 0 when another session holds the
            // lock, and NULL on error; anything but "1" refuses. Locks taken before a refusal stay
            // held until the connections close.
            const QString taken = db.SelectFirstText(
                QStringLiteral("SELECT GET_LOCK(%1, 0) AS l").arg(QuoteName(LockName(database))),
                QStringLiteral("l"));
            if (taken != QLatin1String("1")) {
                return QStringLiteral("数据库 %1 正在被另一个合区或恢复任务使用,请等待其结束。")
                    .arg(database.name);
            }
        }
    }
    return QString();
}

QStringList TRunExclusion::SessionsOn(const TDatabase& database) {
    const QString name = ServerName(database.name, database.server.ignoreCase);
    const bool cluster = topology_.IsCluster(database.server.identity);
    QStringList sessions;
    // Each login sees at least its own sessions, so every login of the run
    // on each node looks, once.
    QStringList looked;
    // Each login is queried once per node, keyed as user@node. The same login on another node is
    // queried again, since each node has its own sessions.
    for (const auto& connection : topology_.Connections()) {
        const QString login = QStringLiteral("%1@%2").arg(connection->partition.config.DBUserName(),
                                                          QString::number(connection->node));
        if (connection->server.identity != database.server.identity || looked.contains(login)) {
            continue;
        }
        looked << login;
        TManagerDatabase db(*connection->manager);
        // The run's own sessions, found through their marks, are left out of the list.
        const QStringList own = topology_.Sessions().OwnSessionIds(db);
        // Sessions with no current database, daemon threads and the replication "system user" are
        // not listed; ordering by ID keeps the list in a stable order.
        db.ForEachRow(QStringLiteral("SELECT ID AS id, USER AS user, HOST AS host, DB AS db "
                                     "FROM information_schema.PROCESSLIST WHERE DB IS NOT NULL "
                                     "AND COMMAND <> 'Daemon' AND USER <> 'system user' "
                                     "ORDER BY ID"),
                      {QStringLiteral("id"), QStringLiteral("user"), QStringLiteral("host"),
                       QStringLiteral("db")},
                      [&](const QStringList& row) {
                          QString session = QStringLiteral("%1 %2@%3").arg(row[0], row[1], row[2]);
                          if (cluster) {
                              session += QStringLiteral(" (节点 %1)").arg(connection->address);
                          }
                          // A session seen through several logins is listed once. The database is
                          // compared in the server's form, so its case rule applies.
                          if (!own.contains(row[0]) && !sessions.contains(session) &&
                              ServerName(row[3], database.server.ignoreCase) == name) {
                              sessions << session;
                          }
                      });
    }
    return sessions;
}

QString TRunExclusion::OtherSessions() {
    for (const auto& connection : topology_.Connections()) {
        const QString login = connection->partition.config.DBUserName();
        // toldLogins_ lasts across calls, so the gates and the pre-swap check log each login at
        // most once between them.
        if (!connection->seesAllSessions && !toldLogins_.contains(login)) {
            toldLogins_ << login;
            AddLog(QStringLiteral("登录 %1 没有 PROCESS 权限,只检查该登录的连接").arg(login));
        }
    }
    for (const TDatabase& database : databases_) {
        QStringList sessions = SessionsOn(database);
        // When the first scan is empty this loop does not run; otherwise it rescans until the list
        // is empty or ten rechecks have passed.
        for (int again = 0; !sessions.isEmpty() && again < kSessionRechecks; ++again) {
            QThread::msleep(kSessionRecheckMs);
            sessions = SessionsOn(database);
        }
        if (sessions.isEmpty()) {
            continue;
        }
        // Example: with 8 sessions, the first 5 are named and a count of the other 3 follows.
        QString list = sessions.mid(0, kSessionsNamed).join(QStringLiteral(", "));
        if (sessions.size() > kSessionsNamed) {
            list += QStringLiteral(" 等 %1 个").arg(sessions.size() - kSessionsNamed);
        }
        // The first database that still has sessions refuses the run; later databases are not
        // scanned.
        return QStringLiteral("数据库 %1 仍有其他连接:%2。请先停止使用该数据库的游戏服务器和工具。")
            .arg(database.name, list);
    }
    return QString();
}

QString TRunExclusion::LostLock() {
    for (const TDatabase& database : databases_) {
        for (TRunConnection* node : topology_.FirstPerNode(database.server.identity)) {
            // IS_USED_LOCK gives the holder's connection id, or NULL when the lock is free.
            // Comparing it to CONNECTION_ID gives 1 only when this very connection holds the lock;
            // a NULL result is not "1" and counts as lost.
            const QString held =
                TManagerDatabase(*node->manager)
                    .SelectFirstText(
                        QStringLiteral("SELECT IS_USED_LOCK(%1) = CONNECTION_ID() AS held")
                            .arg(QuoteName(LockName(database))),
                        QStringLiteral("held"));
            if (held != QLatin1String("1")) {
                return QStringLiteral("数据库 %1 的合区锁已丢失").arg(database.name);
            }
        }
    }
    return QString();
}

}  // namespace olvek::merge
