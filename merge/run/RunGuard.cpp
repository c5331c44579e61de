#include "merge/run/RunGuard.h"

#include "merge/record/RunLog.h"
#include "merge/run/LoginRights.h"
#include "merge/sql/ErrorText.h"
#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/Partition.h"
#include "merge/sql/Quoting.h"
#include "merge/sql/ServerNames.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <stdexcept>
#include <thread>

namespace olvek::merge {

namespace {

// A session that is closing (a connection of an earlier run, say) may still
// be listed for a moment: sessions found are looked for again for this long
// before they refuse the run.
constexpr int kSessionRecheckMs = 200;
constexpr int kSessionRechecks = 10;
// Sessions named in a refusal; the rest are counted.
constexpr qsizetype kSessionsNamed = 5;
// How long taking the read locks waits for other sessions' transactions and
// locks, and how long each table is tried alone to find the one in use.
constexpr int kTableLockWaitSeconds = 10;
constexpr int kBusyTableWaitSeconds = 1;
// How often the swap looks which swapped tables the rename waits for.
constexpr int kSwapPollMs = 1;
// How often a cluster's nodes are asked how far they have committed.
constexpr int kCatchUpPollMs = 10;

QString Readable(const QString& table) {
    return TableNameParts(table).join(QLatin1Char('.'));
}

bool IsLockWaitTimeout(const std::exception& error) {
    return ErrorText(error).contains(QLatin1String("Lock wait timeout"));
}

// A server-wide value of information_schema's GLOBAL_STATUS or
// GLOBAL_VARIABLES; empty when the server has no such value (a server built
// without cluster support has no wsrep variables).
QString ServerValue(TMergeDatabase& db, const QString& view, const QString& name) {
    return db.SelectFirstText(
        QStringLiteral("SELECT VARIABLE_VALUE AS v FROM information_schema.%1 WHERE "
                       "VARIABLE_NAME = '%2'")
            .arg(view, name),
        QStringLiteral("v"));
}

// `config` pointed at "host:port"; a host may be an IPv6 address in brackets.
config::TCustomDBSrvConfigure AtAddress(config::TCustomDBSrvConfigure config,
                                        const QString& address) {
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    QString host = address.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    config.SetDBServer(host);
    config.SetDBPort(address.mid(colon + 1).toInt());
    return config;
}

}  // namespace

TRunGuard::TConnection TRunGuard::Open(const TPartition& partition, const QString& address) {
    const config::TCustomDBSrvConfigure config =
        address.isEmpty() ? partition.config : AtAddress(partition.config, address);
    TConnection connection;
    connection.partition = partition;
    connection.address =
        QStringLiteral("%1:%2").arg(config.DBServer(), QString::number(config.DBPort()));
    connection.manager = ConnectPartition(config);
    TManagerDatabase db(*connection.manager);
    db.ForEachRow(
        QStringLiteral("SELECT CONNECTION_ID() AS id, @@hostname AS h, @@port AS p, "
                       "@@datadir AS d"),
        {QStringLiteral("id"), QStringLiteral("h"), QStringLiteral("p"), QStringLiteral("d")},
        [&](const QStringList& row) {
            connection.id = row[0];
            connection.node = row.mid(1).join(QLatin1Char(':'));
        });
    connection.server.identity = connection.node;
    const QString status = QStringLiteral("GLOBAL_STATUS");
    if (ServerValue(db, QStringLiteral("GLOBAL_VARIABLES"), QStringLiteral("WSREP_ON")) ==
        QLatin1String("ON")) {
        connection.clusterNodes =
            ServerValue(db, status, QStringLiteral("WSREP_INCOMING_ADDRESSES"))
                .split(QLatin1Char(','), Qt::SkipEmptyParts);
        connection.server.identity =
            QStringLiteral("cluster:") +
            ServerValue(db, status, QStringLiteral("WSREP_CLUSTER_STATE_UUID"));
    }
    connection.server.ignoreCase = NamesIgnoreCase(db);
    connection.seesAllSessions = HoldsGlobalRight(db, QStringLiteral("PROCESS"));
    return connection;
}

bool TRunGuard::Connect(const QList<TPartition>& partitions) {
    for (const TPartition& partition : partitions) {
        AddLog(QStringLiteral("测试数据库链接:") + partition.path);
        try {
            connections_.push_back(Open(partition));
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("数据库链接失败:") + partition.path + QStringLiteral(" E:") +
                   ErrorText(error));
            return false;
        }
        const TServer server = connections_.back().server;
        if (!connections_.back().clusterNodes.isEmpty() && !ReachOtherNodes(partition)) {
            return false;
        }
        const QString database = partition.config.DBDataBase();
        const QString key = ServerName(database, server.ignoreCase);
        const bool known =
            std::any_of(databases_.begin(), databases_.end(), [&](const TDatabase& d) {
                return d.server.identity == server.identity &&
                       ServerName(d.name, server.ignoreCase) == key;
            });
        if (!known) {
            databases_.append({database, server});
        }
    }
    return true;
}

bool TRunGuard::ReachOtherNodes(const TPartition& partition) {
    const TConnection& first = connections_.back();
    const QString identity = first.server.identity;
    const QString reached = first.node;
    const QStringList nodes = first.clusterNodes;
    const bool logged =
        std::any_of(connections_.begin(), connections_.end() - 1,
                    [&](const TConnection& c) { return c.server.identity == identity; });
    if (!logged) {
        AddLog(QStringLiteral("数据库集群节点: ") + nodes.join(QStringLiteral(", ")));
    }
    for (const QString& address : nodes) {
        TConnection node;
        try {
            node = Open(partition, address);
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("数据库链接失败:%1 数据库集群节点 %2 E:")
                       .arg(partition.path, address) +
                   ErrorText(error));
            return false;
        }
        if (node.node != reached) {
            connections_.push_back(std::move(node));
        }
    }
    return true;
}

std::vector<size_t> TRunGuard::FirstConnectionPerNode(const QString& identity) const {
    std::vector<size_t> first;
    for (size_t i = 0; i < connections_.size(); ++i) {
        const TConnection& connection = connections_[i];
        const bool seen = std::any_of(first.begin(), first.end(), [&](size_t f) {
            return connections_[f].node == connection.node;
        });
        if (connection.server.identity == identity && !seen) {
            first.push_back(i);
        }
    }
    std::sort(first.begin(), first.end(),
              [this](size_t a, size_t b) { return connections_[a].node < connections_[b].node; });
    return first;
}

bool TRunGuard::IsCluster(const QString& identity) const {
    return FirstConnectionPerNode(identity).size() > 1;
}

size_t TRunGuard::FirstConnectionOf(const QString& folder) const {
    for (size_t i = 0; i < connections_.size(); ++i) {
        if (connections_[i].partition.folder == folder) {
            return i;
        }
    }
    throw std::logic_error("no connection for " + folder.toStdString());
}

TRunGuard::TServer TRunGuard::ServerOf(const QString& folder) const {
    return connections_[FirstConnectionOf(folder)].server;
}

const TPartition& TRunGuard::PartitionOf(const QString& folder) const {
    return connections_[FirstConnectionOf(folder)].partition;
}

db::TDBManager& TRunGuard::ConnectionOf(const QString& folder) {
    return *connections_[FirstConnectionOf(folder)].manager;
}

QString TRunGuard::LockName(const TDatabase& database) const {
    return QStringLiteral("olvek-merge:") + ServerName(database.name, database.server.ignoreCase);
}

QString TRunGuard::Lock() {
    for (const TDatabase& database : databases_) {
        for (const size_t node : FirstConnectionPerNode(database.server.identity)) {
            TManagerDatabase db(*connections_[node].manager);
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

QStringList TRunGuard::SessionsOn(const TDatabase& database) {
    const QString name = ServerName(database.name, database.server.ignoreCase);
    const bool cluster = IsCluster(database.server.identity);
    QStringList sessions;
    // Each login sees at least its own sessions, so every login of the run
    // on each node looks.
    for (TConnection& connection : connections_) {
        if (connection.server.identity != database.server.identity) {
            continue;
        }
        QStringList own;
        for (const TConnection& other : connections_) {
            if (other.node == connection.node) {
                own << other.id;
            }
        }
        TManagerDatabase(*connection.manager)
            .ForEachRow(QStringLiteral("SELECT ID AS id, USER AS user, HOST AS host, DB AS db "
                                       "FROM information_schema.PROCESSLIST WHERE DB IS NOT NULL "
                                       "AND COMMAND <> 'Daemon' AND USER <> 'system user' "
                                       "ORDER BY ID"),
                        {QStringLiteral("id"), QStringLiteral("user"), QStringLiteral("host"),
                         QStringLiteral("db")},
                        [&](const QStringList& row) {
                            QString session =
                                QStringLiteral("%1 %2@%3").arg(row[0], row[1], row[2]);
                            if (cluster) {
                                session += QStringLiteral(" (节点 %1)").arg(connection.address);
                            }
                            if (!own.contains(row[0]) && !sessions.contains(session) &&
                                ServerName(row[3], database.server.ignoreCase) == name) {
                                sessions << session;
                            }
                        });
    }
    return sessions;
}

QString TRunGuard::OtherSessions() {
    QStringList told;
    for (const TConnection& connection : connections_) {
        const QString login = connection.partition.config.DBUserName();
        if (!connection.seesAllSessions && !told.contains(login)) {
            told << login;
            AddLog(QStringLiteral("登录 %1 没有 PROCESS 权限,只检查该登录的连接").arg(login));
        }
    }
    for (const TDatabase& database : databases_) {
        QStringList sessions = SessionsOn(database);
        for (int again = 0; !sessions.isEmpty() && again < kSessionRechecks; ++again) {
            QThread::msleep(kSessionRecheckMs);
            sessions = SessionsOn(database);
        }
        if (sessions.isEmpty()) {
            continue;
        }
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
    // Each table once per server as it tells names apart (a table named
    // twice in one LOCK TABLES is an error): those the swap leaves by the
    // first connection to each node of their server, each swapped one by a
    // session of its own on each node.
    std::vector<QStringList> held(connections_.size());
    QHash<QString, QStringList> keys;  // by server
    QList<TGuardedTable> swapped;
    for (const TGuardedTable& guarded : tables) {
        const TServer server = ServerOf(guarded.folder);
        const QString key = ServerName(guarded.table, server.ignoreCase);
        if (keys[server.identity].contains(key)) {
            continue;
        }
        keys[server.identity] << key;
        if (guarded.swapped) {
            swapped << guarded;
            continue;
        }
        for (const size_t node : FirstConnectionPerNode(server.identity)) {
            held[node] << guarded.table;
        }
    }
    QString refusal;
    for (size_t i = 0; i < held.size() && refusal.isEmpty(); ++i) {
        if (!held[i].isEmpty()) {
            refusal = LockOn(connections_[i], held[i]);
        }
    }
    for (const TGuardedTable& table : swapped) {
        QStringList nodes;
        for (const size_t node : FirstConnectionPerNode(ServerOf(table.folder).identity)) {
            nodes << connections_[node].address;
        }
        for (const QString& address : nodes) {
            if (!refusal.isEmpty()) {
                break;
            }
            connections_.push_back(Open(PartitionOf(table.folder), address));
            connections_.back().swappedTable = table.table;
            refusal = LockOn(connections_.back(), {table.table});
        }
    }
    if (refusal.isEmpty()) {
        refusal = NodesCaughtUp();
    }
    if (!refusal.isEmpty()) {
        UnlockTables();
    }
    return refusal;
}

QString TRunGuard::LockOn(TConnection& connection, const QStringList& tables) {
    TManagerDatabase db(*connection.manager);
    db.ExecSQL(QStringLiteral("SET SESSION lock_wait_timeout = %1").arg(kTableLockWaitSeconds));
    try {
        db.ExecSQL(QStringLiteral("LOCK TABLES ") + tables.join(QStringLiteral(" READ, ")) +
                   QStringLiteral(" READ"));
    } catch (const std::exception& error) {
        if (!IsLockWaitTimeout(error)) {
            throw;
        }
        QString busy = tables.size() == 1 ? tables.front() : BusyTable(connection, tables);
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

QString TRunGuard::NodesCaughtUp() {
    // A write a node committed just before its locks were taken reaches the
    // other nodes a moment later; a node the run reads from must have it
    // before the first copy. Nodes commit the cluster's writes in one order,
    // so a node that has committed up to the highest number any node had
    // committed once the locks were held has every write to the locked
    // tables. A node whose next write waits for the run's own lock never
    // gets there.
    QStringList clusters;
    for (const TConnection& connection : connections_) {
        if (!clusters.contains(connection.server.identity) &&
            IsCluster(connection.server.identity)) {
            clusters << connection.server.identity;
        }
    }
    const QString committed = QStringLiteral("WSREP_LAST_COMMITTED");
    const QString status = QStringLiteral("GLOBAL_STATUS");
    for (const QString& cluster : clusters) {
        const std::vector<size_t> nodes = FirstConnectionPerNode(cluster);
        qint64 target = 0;
        for (const size_t node : nodes) {
            TManagerDatabase db(*connections_[node].manager);
            target = std::max(target, ServerValue(db, status, committed).toLongLong());
        }
        for (const size_t node : nodes) {
            TManagerDatabase db(*connections_[node].manager);
            QDeadlineTimer deadline(kTableLockWaitSeconds * 1000);
            while (ServerValue(db, status, committed).toLongLong() < target) {
                if (deadline.hasExpired()) {
                    return QStringLiteral(
                               "数据库集群节点 %1 "
                               "未能应用其他节点已提交的写入,无法锁定数据表。请先停止"
                               "使用该数据库的游戏服务器和工具。")
                        .arg(connections_[node].address);
                }
                QThread::msleep(kCatchUpPollMs);
            }
        }
    }
    return QString();
}

QString TRunGuard::BusyTable(TConnection& connection, const QStringList& tables) {
    TManagerDatabase db(*connection.manager);
    db.ExecSQL(QStringLiteral("SET SESSION lock_wait_timeout = %1").arg(kBusyTableWaitSeconds));
    QString busy;
    for (const QString& table : tables) {
        try {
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
    const TPartition partition = PartitionOf(folder);
    std::atomic<qint64> renamer{0};  // the rename's session, once connected
    std::atomic<bool> ended{false};
    std::atomic<bool> failed{false};
    QString renameNode;  // the node the rename is sent to, once connected
    std::exception_ptr failure;
    std::thread renaming([&] {
        try {
            const std::unique_ptr<db::TDBManager> manager = ConnectPartition(partition.config);
            TManagerDatabase db(*manager);
            db.ForEachRow(QStringLiteral("SELECT CONNECTION_ID() AS id, @@hostname AS h, "
                                         "@@port AS p, @@datadir AS d"),
                          {QStringLiteral("id"), QStringLiteral("h"), QStringLiteral("p"),
                           QStringLiteral("d")},
                          [&](const QStringList& row) {
                              renameNode = row.mid(1).join(QLatin1Char(':'));
                              renamer = row[0].toLongLong();
                          });
            db.ExecSQL(rename);
        } catch (...) {
            failure = std::current_exception();
            failed = true;
        }
        ended = true;
    });
    while (!ended && renamer == 0) {
        QThread::msleep(kSwapPollMs);
    }
    try {
        LetSwappedTablesGo(partition, renameNode, ended, failed);
    } catch (const std::exception& error) {
        if (!ended && CallOff(partition, renamer)) {
            renaming.join();
            if (failure) {
                throw;
            }
            return;  // the rename was done before it could be called off
        }
        // The rename has ended, or was sent to a cluster, which runs it on
        // every node whatever happens here: the locks go so that it can, and
        // its outcome is the swap's.
        AddLog(QStringLiteral("[异常] ") + ErrorText(error));
        UnlockTables();
    }
    renaming.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool TRunGuard::CallOff(const TPartition& partition, qint64 renamer) {
    try {
        const std::unique_ptr<db::TDBManager> manager = ConnectPartition(partition.config);
        TManagerDatabase(*manager).ExecSQL(QStringLiteral("KILL QUERY %1").arg(renamer));
        return true;
    } catch (const std::exception& error) {
        // A cluster refuses to stop a statement it has sent to every node;
        // a server that cannot be reached has lost the rename's session too.
        return !ErrorText(error).contains(QLatin1String("high priority"));
    }
}

void TRunGuard::LetSwappedTablesGo(const TPartition& partition, const QString& renameNode,
                                   const std::atomic<bool>& renameEnded,
                                   const std::atomic<bool>& renameFailed) {
    // A probe per node reads a swapped table without waiting: it cannot
    // while the rename waits for the table (or holds it) on that node.
    std::map<QString, std::unique_ptr<db::TDBManager>> probes;  // by node address
    const auto renameWaitsFor = [&](const TConnection& connection) {
        std::unique_ptr<db::TDBManager>& probe = probes[connection.address];
        if (!probe) {
            probe = Open(partition, connection.address).manager;
            TManagerDatabase(*probe).ExecSQL(QStringLiteral("SET SESSION lock_wait_timeout = 0"));
        }
        try {
            TManagerDatabase(*probe).SelectFirstText(
                QStringLiteral("SELECT 1 AS x FROM %1 LIMIT 0").arg(connection.swappedTable),
                QStringLiteral("x"));
            return false;
        } catch (const std::exception& error) {
            if (!IsLockWaitTimeout(error)) {
                throw;
            }
            return true;
        }
    };
    for (bool held = true; held && !renameFailed;) {
        held = false;
        // Read before the probes: once the rename has ended on its own node,
        // nothing waits for the locks there any more.
        const bool ended = renameEnded;
        for (TConnection& connection : connections_) {
            if (connection.swappedTable.isEmpty() || !connection.holdsTables) {
                continue;
            }
            if ((ended && connection.node == renameNode) || renameWaitsFor(connection)) {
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
        return TManagerDatabase(*connection.manager)
                   .SelectFirstText(QStringLiteral("SELECT CONNECTION_ID() = %1%2 AS held")
                                        .arg(connection.id, also),
                                    QStringLiteral("held")) == QLatin1String("1");
    };
    for (const TDatabase& database : databases_) {
        for (const size_t node : FirstConnectionPerNode(database.server.identity)) {
            if (!same(connections_[node], QStringLiteral(" AND IS_USED_LOCK(%1) = CONNECTION_ID()")
                                              .arg(QuoteName(LockName(database))))) {
                return QStringLiteral("数据库 %1 的合区锁已丢失").arg(database.name);
            }
        }
    }
    for (TConnection& connection : connections_) {
        if (connection.holdsTables && !same(connection, QString())) {
            return QStringLiteral("数据库 %1 上锁定数据表的连接已断开,数据表的读锁已丢失")
                .arg(connection.partition.config.DBDataBase());
        }
    }
    return QString();
}

void TRunGuard::Release() {
    databases_.clear();
    connections_.clear();
}

}  // namespace olvek::merge
