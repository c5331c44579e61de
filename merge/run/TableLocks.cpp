#include "merge/run/TableLocks.h"

#include "merge/sql/ErrorText.h"
#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/Quoting.h"
#include "merge/sql/ServerNames.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QThread>

#include <algorithm>

namespace olvek::merge {

namespace {

// How long taking the read locks waits for other sessions' transactions and
// locks, and how long each table is tried alone to find the one in use.
constexpr int kTableLockWaitSeconds = 10;
constexpr int kBusyTableWaitSeconds = 1;
// How often a cluster's nodes are asked how far they have committed.
constexpr int kCatchUpPollMs = 10;

bool IsLockWaitTimeout(const std::exception& error) {
    return ErrorText(error).contains(QLatin1String("Lock wait timeout"));
}

// On a cluster a change of a table that reaches a node, the swap's rename
// among them, aborts a read of the table there rather than wait for it.
bool IsAbortedForAChange(const std::exception& error) {
    return ErrorText(error).contains(QLatin1String("Deadlock found when trying to get lock"));
}

QString ServerStatus(TMergeDatabase& db, const char* name) {
    return db.SelectFirstText(
        QStringLiteral("SELECT VARIABLE_VALUE AS v FROM information_schema.GLOBAL_STATUS WHERE "
                       "VARIABLE_NAME = '%1'")
            .arg(QLatin1String(name)),
        QStringLiteral("v"));
}

}  // namespace

QString ReadableTable(const QString& table) {
    return TableNameParts(table).join(QLatin1Char('.'));
}

QString TTableLocks::Lock(const QList<TGuardedTable>& tables) {
    Collect(tables);
    // The tables the swap leaves, each holder's at once.
    std::vector<TRunConnection*> holders;
    for (const THeld& held : held_) {
        if (!held.guarded.swapped &&
            std::find(holders.begin(), holders.end(), held.holder) == holders.end()) {
            holders.push_back(held.holder);
        }
    }
    // A table the run made on one node just before (the rename log) is on
    // the other nodes of a cluster once they have applied what it committed.
    QString refusal = NodesCaughtUp();
    for (auto holder = holders.begin(); refusal.isEmpty() && holder != holders.end(); ++holder) {
        QStringList kept;
        for (const THeld& held : held_) {
            if (held.holder == *holder) {
                kept << held.guarded.table;
            }
        }
        refusal = LockOn(**holder, kept);
    }
    for (THeld& held : held_) {
        if (refusal.isEmpty() && held.guarded.swapped) {
            held.holder = &topology_.OpenOn(topology_.PartitionOf(held.guarded.folder), held.node);
            refusal = LockOn(*held.holder, {held.guarded.table});
            held.holds = refusal.isEmpty();
        }
        if (refusal.isEmpty()) {
            held.probe = &ProbeFor(held);
        }
    }
    if (refusal.isEmpty()) {
        refusal = NodesCaughtUp();
    }
    if (!refusal.isEmpty()) {
        Unlock();
    }
    return refusal;
}

void TTableLocks::Collect(const QList<TGuardedTable>& tables) {
    // Each table once per server as it tells names apart (a table named
    // twice in one LOCK TABLES is an error).
    QHash<QString, QStringList> keys;  // by server
    for (const TGuardedTable& guarded : tables) {
        const TServer server = topology_.ServerOf(guarded.folder);
        const QString key = ServerName(guarded.table, server.ignoreCase);
        if (keys[server.identity].contains(key)) {
            continue;
        }
        keys[server.identity] << key;
        const auto holders = guarded.swapped ? topology_.FolderPerNode(guarded.folder)
                                             : topology_.FirstPerNode(server.identity);
        for (TRunConnection* first : holders) {
            THeld held;
            held.guarded = guarded;
            held.node = first->node;
            held.holder = guarded.swapped ? nullptr : first;
            held_.push_back(held);
        }
    }
}

TRunConnection& TTableLocks::ProbeFor(const THeld& held) {
    // A probe as the login that holds the table, which may read and lock it.
    const QString owner =
        held.guarded.swapped ? held.guarded.folder : held.holder->partition.folder;
    TRunConnection*& probe = probes_[{owner, held.node}];
    if (probe == nullptr) {
        probe = &topology_.OpenOn(topology_.PartitionOf(owner), held.node);
        TManagerDatabase(*probe->manager)
            .ExecSQL(QStringLiteral("SET SESSION lock_wait_timeout = 0"));
    }
    return *probe;
}

QString TTableLocks::LockOn(TRunConnection& connection, const QStringList& tables) {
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
            .arg(ReadableTable(busy));
    }
    lockedSessions_.push_back(&connection);
    return QString();
}

QString TTableLocks::BusyTable(TRunConnection& connection, const QStringList& tables) {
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

QString TTableLocks::NodesCaughtUp() {
    // A write a node committed just before its locks were taken reaches the
    // other nodes a moment later; a node the run reads from must have it
    // before the first copy. Nodes commit the cluster's writes in one order,
    // so a node that has committed up to the highest number any node had
    // committed once the locks were held has every write to the locked
    // tables. A node whose next write waits for the run's own lock never
    // gets there.
    QStringList clusters;
    for (const auto& connection : topology_.Connections()) {
        const QString& server = connection->server.identity;
        if (!clusters.contains(server) && topology_.IsCluster(server)) {
            clusters << server;
        }
    }
    for (const QString& cluster : clusters) {
        const std::vector<TRunConnection*> nodes = topology_.FirstPerNode(cluster);
        qint64 target = 0;
        for (TRunConnection* node : nodes) {
            TManagerDatabase db(*node->manager);
            target = std::max(target, ServerStatus(db, "WSREP_LAST_COMMITTED").toLongLong());
        }
        for (TRunConnection* node : nodes) {
            TManagerDatabase db(*node->manager);
            QDeadlineTimer deadline(kTableLockWaitSeconds * 1000);
            while (ServerStatus(db, "WSREP_LAST_COMMITTED").toLongLong() < target) {
                if (deadline.hasExpired()) {
                    return QStringLiteral(
                               "数据库集群节点 %1 "
                               "未能应用其他节点已提交的写入,无法锁定数据表。请先停止"
                               "使用该数据库的游戏服务器和工具。")
                        .arg(node->address);
                }
                QThread::msleep(kCatchUpPollMs);
            }
        }
    }
    return QString();
}

void TTableLocks::Unlock(THeld& held) {
    if (!held.holds) {
        return;
    }
    held.holds = false;
    TManagerDatabase(*held.holder->manager).ExecSQL(QStringLiteral("UNLOCK TABLES"));
    lockedSessions_.erase(std::remove(lockedSessions_.begin(), lockedSessions_.end(), held.holder),
                          lockedSessions_.end());
}

void TTableLocks::Unlock() {
    for (TRunConnection* session : lockedSessions_) {
        try {
            TManagerDatabase(*session->manager).ExecSQL(QStringLiteral("UNLOCK TABLES"));
        } catch (const std::exception&) {
            // A lost session's locks went with it.
        }
    }
    lockedSessions_.clear();
    for (THeld& held : held_) {
        held.holds = false;
    }
}

void TTableLocks::Release() {
    held_.clear();
    lockedSessions_.clear();
    probes_.clear();
}

std::vector<TTableLocks::THeld*> TTableLocks::Swapped() {
    std::vector<THeld*> swapped;
    for (THeld& held : held_) {
        if (held.guarded.swapped) {
            swapped.push_back(&held);
        }
    }
    return swapped;
}

TRunConnection& TTableLocks::ProbeOn(const QString& folder, int node) {
    return *probes_.at({folder, node});
}

bool TTableLocks::ExclusivePending(const THeld& held) {
    try {
        TManagerDatabase(*held.probe->manager)
            .SelectFirstText(
                QStringLiteral("SELECT 1 AS x FROM %1 LIMIT 0").arg(held.guarded.table),
                QStringLiteral("x"));
        return false;
    } catch (const std::exception& error) {
        if (!IsLockWaitTimeout(error) && !IsAbortedForAChange(error)) {
            throw;
        }
        return true;
    }
}

QString TTableLocks::QueuedWriter() {
    // A read lock is granted beside the run's own unless a writer waits
    // for the table: then it waits too, and at no wait fails at once.
    for (const THeld& held : held_) {
        if (!held.guarded.retired) {
            continue;
        }
        TManagerDatabase probe(*held.probe->manager);
        try {
            probe.ExecSQL(QStringLiteral("LOCK TABLES %1 READ").arg(held.guarded.table));
        } catch (const std::exception& error) {
            if (!IsLockWaitTimeout(error)) {
                throw;
            }
            return held.guarded.table;
        }
        probe.ExecSQL(QStringLiteral("UNLOCK TABLES"));
    }
    return QString();
}

QString TTableLocks::LostLock() {
    for (TRunConnection* session : lockedSessions_) {
        // A session the server closed answers no more, or, replaced, with
        // another id.
        QString same;
        try {
            same = TManagerDatabase(*session->manager)
                       .SelectFirstText(
                           QStringLiteral("SELECT CONNECTION_ID() = %1 AS same").arg(session->id),
                           QStringLiteral("same"));
        } catch (const std::exception&) {
        }
        if (same != QLatin1String("1")) {
            return QStringLiteral("数据库 %1 上锁定数据表的连接已断开,数据表的读锁已丢失")
                .arg(session->partition.config.DBDataBase());
        }
    }
    return QString();
}

}  // namespace olvek::merge
