#include "merge/RestoreRun.h"

#include "merge/Backups.h"
#include "merge/ErrorText.h"
#include "merge/Gates.h"
#include "merge/LayoutCheck.h"
#include "merge/ManagerDatabase.h"
#include "merge/Partition.h"
#include "merge/RenameLog.h"
#include "merge/RunLog.h"
#include "merge/RunScope.h"
#include "merge/ServerNames.h"

#include <functional>
#include <utility>

namespace olvek::merge {

namespace {

QString Renaming(const QString& from, const QString& to) {
    return BackQuoted(from) + QStringLiteral(" TO ") + BackQuoted(to);
}

// The server rows and the rename log hold the rows of every partition of the
// database; a restore brings back the main partition's only. So before the
// swap each backup has the other partitions' rows replaced by the live ones:
// rows edited, added and deleted since the merge are as live has them. All
// or nothing, in one transaction. A live table that is gone has no rows to
// give.
void TakeOtherPartitionsRows(db::TDBManager& manager, const TSwappedTables& live,
                             const std::function<bool(const QString&)>& exists,
                             const QString& suffix, int mainServerId) {
    TManagerDatabase db(manager);
    const QString main = QString::number(mainServerId);
    // A shared table and the condition of the rows that are not the main
    // partition's.
    const std::pair<QString, QString> shared[] = {
        {live.servers, QStringLiteral("serverId <> %1").arg(main)},
        {live.renames, QStringLiteral("NOT (targetServerId <=> %1)").arg(main)},
    };
    QStringList statements;
    for (const auto& [table, others] : shared) {
        if (!exists(table)) {
            continue;
        }
        const QString backup = BackQuoted(BackupName(table, suffix));
        statements << QStringLiteral("DELETE FROM %1 WHERE %2").arg(backup, others)
                   << QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE %4")
                          .arg(backup, ColumnList(ColumnNames(db, backup)), BackQuoted(table),
                               others);
    }
    manager.BeginTran();
    try {
        for (const QString& statement : statements) {
            db.ExecSQL(statement);
        }
    } catch (const std::exception&) {
        manager.RollbackTran();
        throw;
    }
    manager.CommitTran();
}

}  // namespace

TRestoreRun::TRestoreRun(TMergeFrontEnd& frontEnd, const TRunRequest& request, QString suffix)
    : frontEnd_(frontEnd),
      mainFolder_(request.mainFolder),
      logFolder_(request.logFolder),
      suffix_(std::move(suffix)) {}

TRunOutcome TRestoreRun::Run() {
    const TRunScope scope(frontEnd_, guard_, logFolder_);
    bool gatesPassed = false;
    try {
        AddLog(QStringLiteral("开始恢复备份: ") + suffix_);
        const auto checkRights = [this] {
            const TPartition& main = partitions_.front();
            return CheckRights(guard_, main, main.config.DBDataBase(), RestoreRights());
        };
        if (!PassFirstGates(
                frontEnd_, [this] { return CheckParameters(); }, partitions_, guard_,
                checkRights)) {
            return TRunOutcome::Refused;
        }
        gatesPassed = true;
        return Restore();
    } catch (const std::exception& error) {
        frontEnd_.Message(ErrorText(error), kAppCaption, TMessageIcon::Error);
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
    const int mainServerId = main.ServerID();
    const auto engine = OpenEngine(main);
    TManagerDatabase db(engine->DBManager());
    const bool ignoreCase = NamesIgnoreCase(db);
    const QSet<QString> existing = ServerTableNames(db, ignoreCase);
    const auto exists = [&](const QString& table) {
        return existing.contains(ServerName(table, ignoreCase));
    };

    AddLog(QStringLiteral("检查备份数据表..."));
    const TSwappedTables swapped = SwappedTables(*engine);
    const QStringList live = swapped.All();
    QStringList missing;
    for (const QString& table : live) {
        if (!exists(BackupName(table, suffix_))) {
            missing << BackupName(table, suffix_);
        }
    }
    if (!missing.isEmpty()) {
        return Refuse(QStringLiteral("备份数据表不存在: ") + missing.join(QStringLiteral(", ")),
                      TMessageIcon::Warning);
    }
    // A live table that is gone (the reason for some restores) has nothing
    // to keep; its backup takes the free name.
    const QDateTime undoTime = undoTime_.isValid() ? undoTime_ : QDateTime::currentDateTime();
    const QString undo = undoTime.toString(QStringLiteral("'_undo_'yyyy_MM_dd_HHmmss"));
    QStringList kept;
    QStringList renames;
    for (const QString& table : live) {
        if (exists(table)) {
            if (exists(table + undo)) {
                return Refuse(QStringLiteral("数据表名已被占用: ") + table + undo,
                              TMessageIcon::Warning);
            }
            kept << table + undo;
            renames << Renaming(table, table + undo);
        }
    }
    for (const QString& table : live) {
        renames << Renaming(BackupName(table, suffix_), table);
    }

    // Writers are kept out of the live tables until the swap, so the other
    // partitions' rows taken are the last ones.
    QList<TGuardedTable> guarded;
    for (const QString& table : live) {
        if (exists(table)) {
            guarded.append({mainFolder_, QualifiedTableName(main.DBDataBase(), table), true});
        }
    }
    const QString refusal = guard_.LockTables(guarded);
    if (!refusal.isEmpty()) {
        return Refuse(refusal, TMessageIcon::Error);
    }

    AddLog(QStringLiteral("当前数据表改名为: ") + kept.join(QStringLiteral(", ")));
    AddLog(QStringLiteral("恢复备份数据表..."));
    try {
        TakeOtherPartitionsRows(engine->DBManager(), swapped, exists, suffix_, mainServerId);
        // One statement: the server renames every table or none.
        guard_.Swap(mainFolder_,
                    QStringLiteral("RENAME TABLE ") + renames.join(QStringLiteral(", ")));
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("[异常] 恢复备份失败:") + ErrorText(error));
        frontEnd_.Message(QStringLiteral("恢复备份失败,请将错误日志反馈给技术人员。"),
                          kErrorCaption, TMessageIcon::Error);
        return TRunOutcome::Failed;
    }
    AddLog(QStringLiteral("恢复完成"));
    frontEnd_.Message(QStringLiteral("恢复备份成功完成"), kSuccessCaption,
                      TMessageIcon::Information);
    return TRunOutcome::Success;
}

TRunOutcome TRestoreRun::Refuse(const QString& text, TMessageIcon icon) {
    frontEnd_.Message(text, kErrorCaption, icon);
    AddLog(text);
    return TRunOutcome::Refused;
}

}  // namespace olvek::merge
