#include "merge/restore/RestoreRun.h"

#include "merge/names/WorkFills.h"
#include "merge/record/RunLog.h"
#include "merge/run/Backups.h"
#include "merge/run/ConnectionLimits.h"
#include "merge/run/Gates.h"
#include "merge/run/LayoutCheck.h"
#include "merge/run/RunScope.h"
#include "merge/sql/ChunkedCopy.h"
#include "merge/sql/Columns.h"
#include "merge/sql/ErrorText.h"
#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/Partition.h"
#include "merge/sql/Quoting.h"
#include "merge/sql/ServerNames.h"

#include <QHash>

#include <functional>

#include <utility>

namespace olvek::merge {

namespace {

TRenamePair Renaming(const QString& from, const QString& to) {
    return {BackQuoted(from), BackQuoted(to)};
}

// The server rows and the rename log hold the rows of every partition of the
// database; a restore brings back the main partition's only. A shared table
// and the condition of its rows that are not the main partition's (never
// NULL).
QList<std::pair<QString, QString>> SharedTables(const TSwappedTables& live, int mainServerId) {
    const QString main = QString::number(mainServerId);
    return {{live.servers, QStringLiteral("serverId <> %1").arg(main)},
            {live.renames, QStringLiteral("NOT (targetServerId <=> %1)").arg(main)}};
}

// The copy of a shared table's backup that the restore makes live instead of
// the backup: the backup's rows of the main partition, and the other
// partitions' rows as the live table has them now (rows edited, added and
// deleted since the merge are as live has them). It is filled in chunks, each
// a transaction of its own, and the backup is never written: a run that
// fails leaves the backup as it was, and its copy is dropped.
QString RefreshedCopy(const QString& table, const QString& suffix) {
    return WorkTableOf(BackQuoted(BackupName(table, suffix)));
}

void MakeRefreshedCopy(TMergeDatabase& db, const QString& table, const QString& others,
                       const QString& suffix) {
    const QString backup = BackQuoted(BackupName(table, suffix));
    const QString copy = RefreshedCopy(table, suffix);
    CreateWorkTable(db, backup, copy, {});
    const QStringList columns = ColumnNames(db, backup);
    const TTransactionBound& bound = db.TransactionBound();
    InsertInChunks(db, SameColumns(columns, backup, copy, QStringLiteral("NOT (%1)").arg(others)),
                   bound);
    InsertInChunks(db, SameColumns(columns, BackQuoted(table), copy, others), bound);
    // The next id the backup would give, as the copy of its rows does not
    // carry it; the server raises it past the ids the copy holds.
    const QStringList parts = TableNameParts(backup);
    const QString next = db.SelectFirstText(
        QStringLiteral("SELECT AUTO_INCREMENT AS n FROM information_schema.TABLES WHERE "
                       "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = %1")
            .arg(QuoteName(parts.back())),
        QStringLiteral("n"));
    if (!next.isEmpty()) {
        db.ExecSQL(QStringLiteral("ALTER TABLE %1 AUTO_INCREMENT = %2").arg(copy, next));
    }
}

// The refusal naming the first of the shared tables `shared` whose live
// columns are not its backup's; empty when none. The refreshed copy takes
// the backup's columns: the values of a column added since the merge would
// be lost for every other partition.
QString ColumnDrift(TMergeDatabase& db, const QStringList& shared, const QString& suffix) {
    for (const QString& table : shared) {
        const QString backup = BackupName(table, suffix);
        const QString difference = CompareColumns(db, ColumnNames(db, BackQuoted(table)),
                                                  ColumnNames(db, BackQuoted(backup)))
                                       .Text();
        if (!difference.isEmpty()) {
            return QStringLiteral("数据表 %1 与其备份 %2 的列不一致:%3")
                .arg(table, backup, difference);
        }
    }
    return {};
}

}  // namespace

TRestoreRun::TRestoreRun(TMergeFrontEnd& frontEnd, const TRunRequest& request, QString suffix)
    : frontEnd_(frontEnd),
      mainFolder_(request.mainFolder),
      logFolder_(request.logFolder),
      tls_(request.tls),
      suffix_(std::move(suffix)),
      guard_(request.clusterNodes) {}

TRunOutcome TRestoreRun::Run() {
    const TRunScope scope(frontEnd_, guard_, logFolder_, tls_);
    bool gatesPassed = false;
    try {
        AddLog(QStringLiteral("开始恢复备份: ") + suffix_);
        const auto checkRights = [this] {
            const TPartition& main = partitions_.front();
            const QString refusal =
                CheckRights(guard_, main, main.config.DBDataBase(), RestoreRights());
            return refusal.isEmpty() ? CheckConnectionLimits(guard_, RestoreConnections(main))
                                     : refusal;
        };
        if (!PassFirstGates(
                frontEnd_, [this] { return CheckParameters(); }, partitions_, guard_,
                checkRights)) {
            return TRunOutcome::Refused;
        }
        gatesPassed = true;
        return Restore();
    } catch (const std::exception& error) {
        Show(ErrorText(error), kAppCaption, TMessageIcon::Error);
        return gatesPassed ? TRunOutcome::Failed : TRunOutcome::Refused;
    }
}

QString TRestoreRun::CheckParameters() {
    // The suffix becomes part of table names: nothing but its shape passes.
    if (!IsBackupSuffix(suffix_)) {
        return QStringLiteral("备份名称无效: ") + suffix_;
    }
    const QString problem = CheckMainPartition(mainFolder_);
    if (problem.isEmpty()) {
        partitions_ = {ReadPartition(mainFolder_)};
    }
    return problem;
}

TRunOutcome TRestoreRun::Restore() {
    const config::TCustomDBSrvConfigure& main = partitions_.front().config;
    const auto engine = OpenEngine(main);
    TManagerDatabase db(engine->DBManager());
    // Legacy zero dates in the shared tables copy as they are stored, as
    // they do in a merge, whatever the server's global mode.
    SetMergeSession(db);
    const bool ignoreCase = NamesIgnoreCase(db);
    const QSet<QString> existing = ServerTableNames(db, ignoreCase);
    const auto exists = [&](const QString& table) {
        return existing.contains(ServerName(table, ignoreCase));
    };

    AddLog(QStringLiteral("检查备份数据表..."));
    const TSwappedTables swapped = SwappedTables(*engine);
    QString refusal = MissingBackups(swapped, exists);
    if (!refusal.isEmpty()) {
        return Refuse(refusal, TMessageIcon::Warning);
    }
    const TPlan plan = Plan(swapped, exists, main.ServerID());
    if (!plan.takenName.isEmpty()) {
        return Refuse(QStringLiteral("数据表名已被占用: ") + plan.takenName, TMessageIcon::Warning);
    }
    // Writers are kept out of the live tables until the swap, so the other
    // partitions' rows taken are the last ones.
    QList<TGuardedTable> guarded;
    for (const QString& table : plan.live) {
        guarded.append({mainFolder_, QualifiedTableName(main.DBDataBase(), table), true});
    }
    refusal = guard_.LockTables(guarded);
    if (!refusal.isEmpty()) {
        return Refuse(refusal, TMessageIcon::Error);
    }
    // Under the locks, so no column is added before the copies are made.
    QStringList shared;
    for (const QString& table : plan.live) {
        if (plan.refreshed.contains(table)) {
            shared << table;
        }
    }
    refusal = ColumnDrift(db, shared, suffix_);
    if (!refusal.isEmpty()) {
        return Refuse(refusal, TMessageIcon::Warning);
    }

    AddLog(QStringLiteral("当前数据表改名为: ") + plan.kept.join(QStringLiteral(", ")));
    if (!plan.keptBackups.isEmpty()) {
        AddLog(QStringLiteral("共享数据表的备份改名为: ") +
               plan.keptBackups.join(QStringLiteral(", ")));
    }
    AddLog(QStringLiteral("恢复备份数据表..."));
    if (!RefreshAndSwap(db, plan)) {
        Show(QStringLiteral("恢复备份失败,请将错误日志反馈给技术人员。"), kErrorCaption,
             TMessageIcon::Error);
        return TRunOutcome::Failed;
    }
    AddLog(QStringLiteral("恢复完成"));
    Show(QStringLiteral("恢复备份成功完成"), kSuccessCaption, TMessageIcon::Information);
    return TRunOutcome::Success;
}

QString TRestoreRun::MissingBackups(const TSwappedTables& swapped,
                                    const std::function<bool(const QString&)>& exists) const {
    QStringList missing;
    for (const QString& table : swapped.All()) {
        if (!exists(BackupName(table, suffix_))) {
            missing << BackupName(table, suffix_);
        }
    }
    return missing.isEmpty()
               ? QString()
               : QStringLiteral("备份数据表不存在: ") + missing.join(QStringLiteral(", "));
}

TRestoreRun::TPlan TRestoreRun::Plan(const TSwappedTables& swapped,
                                     const std::function<bool(const QString&)>& exists,
                                     int mainServerId) const {
    // A live table that is gone (the reason for some restores) has nothing
    // to keep; its backup takes the free name. A shared table that is there
    // takes its backup's refreshed copy instead, and the backup is kept
    // under an undo name too.
    const QDateTime undoTime = undoTime_.isValid() ? undoTime_ : QDateTime::currentDateTime();
    const QString undo = undoTime.toString(QStringLiteral("'_undo_'yyyy_MM_dd_HHmmss"));
    TPlan plan;
    for (const auto& [table, others] : SharedTables(swapped, mainServerId)) {
        if (exists(table)) {
            plan.refreshed.insert(table, others);
        }
    }
    for (const QString& table : swapped.All()) {
        if (!exists(table)) {
            continue;
        }
        const QString backup = BackupName(table, suffix_);
        const bool shared = plan.refreshed.contains(table);
        for (const QString& name :
             shared ? QStringList{table + undo, backup + undo} : QStringList{table + undo}) {
            if (exists(name)) {
                plan.takenName = name;
                return plan;
            }
        }
        plan.live << table;
        plan.kept << table + undo;
        plan.renames << Renaming(table, table + undo);
        if (shared) {
            plan.keptBackups << backup + undo;
            plan.renames << Renaming(backup, backup + undo);
        }
    }
    for (const QString& table : swapped.All()) {
        plan.renames << (plan.refreshed.contains(table)
                             ? TRenamePair{RefreshedCopy(table, suffix_), BackQuoted(table)}
                             : Renaming(BackupName(table, suffix_), table));
    }
    return plan;
}

bool TRestoreRun::RefreshAndSwap(TMergeDatabase& db, const TPlan& plan) {
    try {
        for (auto shared = plan.refreshed.cbegin(); shared != plan.refreshed.cend(); ++shared) {
            MakeRefreshedCopy(db, shared.key(), shared.value(), suffix_);
        }
        // One statement: the server renames every table or none.
        const QStringList reached = guard_.Swap(plan.renames);
        if (reached.isEmpty()) {
            return true;
        }
        AddLog(QStringLiteral("[异常] 恢复已完成切换,但切换时有其他会话写入了数据表 %1,这些写入"
                              "只在其 _undo_ 表中。")
                   .arg(reached.join(QStringLiteral(", "))));
        return false;
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("[异常] 恢复备份失败:") + ErrorText(error));
    }
    // The swap renamed nothing: the copies are the run's own.
    for (auto shared = plan.refreshed.cbegin(); shared != plan.refreshed.cend(); ++shared) {
        try {
            DropTableIfPresent(db, RefreshedCopy(shared.key(), suffix_));
        } catch (const std::exception& dropError) {
            AddLog(QStringLiteral("[异常] ") + ErrorText(dropError));
        }
    }
    return false;
}

TRunOutcome TRestoreRun::Refuse(const QString& text, TMessageIcon icon) {
    Show(text, kErrorCaption, icon);
    AddLog(text);
    return TRunOutcome::Refused;
}

void TRestoreRun::Show(const QString& text, const QString& caption, TMessageIcon icon) {
    // A box waits for a click: the writes of every partition of the
    // database to the shared tables must not wait with it.
    guard_.UnlockTables();
    frontEnd_.Message(text, caption, icon);
}

}  // namespace olvek::merge
