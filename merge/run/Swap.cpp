#include "merge/run/Swap.h"

#include "merge/record/RunLog.h"
#include "merge/sql/ErrorText.h"
#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/Quoting.h"
#include "merge/sql/ServerNames.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <stdexcept>

namespace olvek::merge {

namespace {

// How long the rename may wait for the tables, in all.
constexpr int kSwapSeconds = 10;
// How often the swap looks which swapped tables the rename waits for.
constexpr int kSwapPollMs = 1;
// How often the server's clock is read while waiting for the next second.
constexpr int kClockPollMs = 50;

[[noreturn]] void Raise(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

QString WaitsForAnotherSession(const QString& table) {
    return QStringLiteral(
               "数据表 %1 上有其他会话在等待锁,无法完成切换。请先停止使用该数据库的游戏"
               "服务器和工具。")
        .arg(ReadableTable(table));
}

QString PastDeadline(const QString& table) {
    return QStringLiteral(
               "切换数据表时等待数据表 %1 的锁超过 %2 秒,没有任何数据表被改名。请先停止"
               "使用该数据库的游戏服务器和工具。")
        .arg(ReadableTable(table), QString::number(kSwapSeconds));
}

}  // namespace

void TSwap::Prepare(const QString& folder) {
    folder_ = folder;
    renamer_ = std::make_unique<TRenamer>(topology_.PartitionOf(folder), topology_);
    if (renamer_->Node() < 0) {
        Raise(QStringLiteral("数据库地址 %1 连接到了另一个数据库服务器")
                  .arg(topology_.ConnectionOf(folder).address));
    }
}

bool TSwap::RenameOrder(const TTableLocks::THeld* a, const TTableLocks::THeld* b) const {
    // The server orders the tables of one statement by their names as it
    // keeps them: database, then table, byte by byte.
    const auto key = [this](const TTableLocks::THeld* held) {
        const bool ignoreCase = topology_.ServerOf(held->guarded.folder).ignoreCase;
        QByteArray bytes;
        for (const QString& part : TableNameParts(held->guarded.table)) {
            bytes += ServerName(part, ignoreCase).toUtf8() + '\0';
        }
        return bytes;
    };
    const auto& nodes = topology_.Nodes();
    if (a->node != b->node) {
        return nodes[a->node].order < nodes[b->node].order;
    }
    return key(a) < key(b);
}

QList<TSwap::TTableState> TSwap::States(const std::vector<TTableLocks::THeld*>& tables,
                                        const QList<TRenamePair>& renames, bool renamed) {
    QList<TTableState> states;
    TManagerDatabase db(*locks_.ProbeOn(folder_, renamer_->Node()).manager);
    for (const TTableLocks::THeld* held : tables) {
        const bool ignoreCase = topology_.ServerOf(held->guarded.folder).ignoreCase;
        const QStringList parts = TableNameParts(held->guarded.table);
        QString name = parts.back();
        for (const TRenamePair& pair : renames) {
            if (renamed && ServerName(TableNameParts(pair.from).back(), ignoreCase) ==
                               ServerName(name, ignoreCase)) {
                name = TableNameParts(pair.to).back();
                break;
            }
        }
        const QString table = QualifiedTableName(parts.front(), name);
        TTableState state;
        // The server notes the time of each table's last committed change
        // of its rows, though not of a change of the table as a whole.
        state.lastChange =
            db.SelectFirstText(
                  QStringLiteral("SELECT IFNULL(UNIX_TIMESTAMP(UPDATE_TIME), 0) AS t FROM "
                                 "information_schema.TABLES WHERE TABLE_SCHEMA = %1 AND "
                                 "TABLE_NAME = %2")
                      .arg(QuoteName(parts.front()), QuoteName(name)),
                  QStringLiteral("t"))
                .toLongLong();
        // The definition after its first line, which names the table.
        state.definition = db.SelectFirstText(QStringLiteral("SHOW CREATE TABLE ") + table,
                                              QStringLiteral("Create Table"))
                               .section(QLatin1Char('\n'), 1);
        state.hasRows =
            db.SelectFirstText(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1) AS e").arg(table),
                               QStringLiteral("e")) == QLatin1String("1");
        states << state;
    }
    return states;
}

void TSwap::CheckNoOtherRequests(const std::vector<TTableLocks::THeld*>& swapped) {
    for (const TTableLocks::THeld* held : swapped) {
        if (locks_.ExclusivePending(*held)) {
            Raise(WaitsForAnotherSession(held->guarded.table));
        }
    }
}

QStringList TSwap::Run(const QList<TRenamePair>& renames, const std::function<void()>& checked) {
    std::vector<TTableLocks::THeld*> swapped = locks_.Swapped();
    std::sort(swapped.begin(), swapped.end(),
              [this](const auto* a, const auto* b) { return RenameOrder(a, b); });
    CheckNoOtherRequests(swapped);
    std::vector<TTableLocks::THeld*> onRenameNode;
    std::copy_if(swapped.begin(), swapped.end(), std::back_inserter(onRenameNode),
                 [this](const auto* held) { return held->node == renamer_->Node(); });
    const QList<TTableState> before = States(onRenameNode, renames, false);
    WaitPastLastChange(before);
    QStringList pairs;
    for (const TRenamePair& pair : renames) {
        pairs << pair.from + QStringLiteral(" TO ") + pair.to;
    }
    // The last look before the rename. A write waits behind the rename
    // whenever it comes: the server grants a rename's request before a
    // writer's. Only another request of the rename's own kind (a change of
    // the table: ALTER, TRUNCATE, RENAME, DROP) that comes after this look
    // and before the rename's request for the same table, within a fraction
    // of a millisecond, goes first; what it did shows in the backup's state.
    CheckNoOtherRequests(swapped);
    if (checked) {
        checked();
    }
    Rename(QStringLiteral("RENAME TABLE ") + pairs.join(QStringLiteral(", ")), swapped);
    // Renamed: before it could be called off, if it was.
    QStringList reached;
    const QList<TTableState> after = States(onRenameNode, renames, true);
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (after[i] != before[i]) {
            reached << ReadableTable(onRenameNode[i]->guarded.table);
        }
    }
    return reached;
}

void TSwap::WaitPastLastChange(const QList<TTableState>& states) {
    // A table's time of last change counts whole seconds: a change after
    // the rename starts shows only when the rename starts in a later second.
    qint64 latest = 0;
    for (const TTableState& state : states) {
        latest = std::max(latest, state.lastChange);
    }
    TManagerDatabase clock(*locks_.ProbeOn(folder_, renamer_->Node()).manager);
    while (
        clock.SelectFirstText(QStringLiteral("SELECT UNIX_TIMESTAMP() AS t"), QStringLiteral("t"))
            .toLongLong() <= latest) {
        QThread::msleep(kClockPollMs);
    }
}

void TSwap::Rename(const QString& rename, const std::vector<TTableLocks::THeld*>& swapped) {
    renamer_->Send(rename, kSwapSeconds);
    QString stopped;
    try {
        stopped = LetTablesGo(swapped);
    } catch (const std::exception& error) {
        stopped = ErrorText(error);
    }
    if (!stopped.isEmpty() && !renamer_->Ended() && !CallOff()) {
        // A cluster's rename runs on every node once sent, whatever happens
        // here: the locks go so that it can, and its outcome is the swap's.
        AddLog(QStringLiteral("[异常] ") + stopped);
        locks_.Unlock();
        stopped.clear();
    }
    renamer_->Wait();
    if (renamer_->Failed()) {
        if (!stopped.isEmpty()) {
            Raise(stopped);
        }
        const QString failure = renamer_->Failure();
        Raise(failure.contains(QLatin1String("Lock wait timeout")) ? PastDeadline(waitedFor_)
                                                                   : failure);
    }
}

QString TSwap::LetTablesGo(const std::vector<TTableLocks::THeld*>& swapped) {
    QDeadlineTimer deadline(kSwapSeconds * 1000);
    waitedFor_ = swapped.empty() ? QString() : swapped.front()->guarded.table;
    for (bool held = true; held && !renamer_->Failed();) {
        held = false;
        // Read before the probes: once the rename has ended on its own node,
        // nothing waits for the locks there any more.
        const bool ended = renamer_->Ended();
        for (size_t i = 0; i < swapped.size(); ++i) {
            TTableLocks::THeld& next = *swapped[i];
            if (!next.holds) {
                continue;
            }
            held = true;
            if (ended && next.node == renamer_->Node()) {
                locks_.Unlock(next);
                continue;
            }
            // The first table still held on its node: the rename's next.
            const bool first = std::none_of(swapped.begin(), swapped.begin() + i, [&](auto* h) {
                return h->holds && h->node == next.node;
            });
            // A request waits for it; on the rename's own node it is the
            // rename's only once the rename waits for a table at all, as
            // another session's may have come first.
            if (!first || !locks_.ExclusivePending(next) ||
                (next.node == renamer_->Node() && !RenameWaits())) {
                continue;
            }
            for (size_t later = i + 1; later < swapped.size(); ++later) {
                if (swapped[later]->node == next.node && locks_.ExclusivePending(*swapped[later])) {
                    return WaitsForAnotherSession(swapped[later]->guarded.table);
                }
            }
            locks_.Unlock(next);
            if (next.node == renamer_->Node()) {
                waitedFor_ = next.guarded.table;
            }
        }
        if (held && deadline.hasExpired()) {
            return PastDeadline(waitedFor_);
        }
        QThread::msleep(kSwapPollMs);
    }
    // Every lock is let go; the rename may still wait for another session's
    // transaction, up to its deadline.
    while (!renamer_->Ended()) {
        if (deadline.hasExpired()) {
            return PastDeadline(waitedFor_);
        }
        QThread::msleep(kSwapPollMs);
    }
    return QString();
}

bool TSwap::RenameWaits() {
    // A login sees the state of its own sessions without any right.
    TManagerDatabase probe(*locks_.ProbeOn(folder_, renamer_->Node()).manager);
    return probe.SelectFirstText(
               QStringLiteral("SELECT STATE AS s FROM information_schema.PROCESSLIST WHERE ID = %1")
                   .arg(renamer_->Id()),
               QStringLiteral("s")) == QLatin1String("Waiting for table metadata lock");
}

bool TSwap::CallOff() {
    // A cluster's rename, once sent, runs on every node: stopped while it
    // waits on its own node, it would be done on the others alone.
    if (topology_.IsCluster(topology_.ServerOf(folder_).identity)) {
        return false;
    }
    TManagerDatabase probe(*locks_.ProbeOn(folder_, renamer_->Node()).manager);
    probe.ExecSQL(QStringLiteral("KILL QUERY %1").arg(renamer_->Id()));
    return true;
}

}  // namespace olvek::merge
