/*
 * Ties a run's topology, exclusion, table locks and swap together. Connect must succeed before the
 * exclusion can collect databases, because it looks up each partition's server through the
 * topology's connections.
 */
#include "merge/run/RunGuard.h"

#include "merge/sql/Quoting.h"

namespace olvek::merge {

bool TRunGuard::Connect(const QList<TPartition>& partitions) {
    if (!topology_.Connect(partitions)) {
        return false;
    }
    // Called only after every partition is connected, since the topology's ServerOf throws for an
    // unconnected folder.
    exclusion_.Collect(partitions);
    return true;
}

QString TRunGuard::LockTables(const QList<TGuardedTable>& tables) {
    const QString refusal = locks_.Lock(tables);
    if (refusal.isEmpty()) {
        for (const TGuardedTable& table : tables) {
            // The swap session is prepared once, for the folder of the first swapped table. It is
            // not prepared when locking refused or when no table is swapped.
            if (table.swapped) {
                swap_.Prepare(table.folder);
                break;
            }
        }
    }
    return refusal;
}

QString TRunGuard::CheckBeforeSwap() {
    // Checks run in this order: a lost lock, then other sessions, then a queued writer. The first
    // failure stops the rest.
    QString failure = LostLock();
    if (failure.isEmpty()) {
        failure = exclusion_.OtherSessions();
    }
    if (failure.isEmpty()) {
        const QString table = locks_.QueuedWriter();
        if (!table.isEmpty()) {
            failure = QStringLiteral(
                          "子分区数据表 %1 上有会话在等待写入,子分区的数据仍在变化。请先"
                          "停止使用该数据库的游戏服务器和工具。")
                          .arg(ReadableTable(table));
        }
    }
    return failure;
}

QString TRunGuard::LostLock() {
    const QString lost = exclusion_.LostLock();
    // The database locks are checked before the table locks.
    return lost.isEmpty() ? locks_.LostLock() : lost;
}

void TRunGuard::Release() {
    exclusion_.Release();
    swap_.Release();
    locks_.Release();
    // The connections close last; closing them frees the server locks that the earlier parts held
    // through them.
    topology_.Release();
}

}  // namespace olvek::merge
