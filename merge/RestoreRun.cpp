#include "merge/RestoreRun.h"

#include "merge/Backups.h"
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
// swap the backups take the other partitions' rows as they are now: the
// server rows' backup has their rows replaced by the live ones, the rename
// log's backup gets the live rows it lacks. All or nothing, in one
// transaction. A live table that is gone has no rows to give.
void TakeOtherPartitionsRows(TMergeDatabase& db, const TSwappedTables& live,
                             const std::function<bool(const QString&)>& exists,
                             const QString& suffix, int mainServerId) {
    const QString main = QString::number(mainServerId);
    QStringList statements;
    if (exists(live.servers)) {
        const QString backup = BackQuoted(BackupName(live.servers, suffix));
        statements << QStringLiteral("DELETE FROM %1 WHERE serverId <> %2").arg(backup, main)
                   << QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE serverId <> %4")
                          .arg(backup, ColumnList(ColumnNames(db, backup)),
                               BackQuoted(live.servers), main);
    }
    if (exists(live.renames)) {
        const QString backup = BackQuoted(BackupName(live.renames, suffix));
        statements << QStringLiteral(
                          "INSERT INTO %1 (%2) SELECT %2 FROM %3 AS l WHERE NOT "
                          "(l.targetServerId <=> %4) AND NOT EXISTS (SELECT 1 FROM %1 AS b "
                          "WHERE b.id = l.id)")
                          .arg(backup, ColumnList(ColumnNames(db, backup)),
                               BackQuoted(live.renames), main);
    }
    db.ExecSQL(QStringLiteral("START TRANSACTION"));
    try {
        for (const QString& statement : statements) {
            db.ExecSQL(statement);
        }
        db.ExecSQL(QStringLiteral("COMMIT"));
    } catch (const std::exception&) {
        try {
            db.ExecSQL(QStringLiteral("ROLLBACK"));
        } catch (const std::exception&) {
            // A lost connection has rolled back already; the first error tells why.
        }
        throw;
    }
}

}  // namespace

TRestoreRun::TRestoreRun(TMergeFrontEnd& frontEnd, QString suffix)
    : frontEnd_(frontEnd), mainFolder_(frontEnd.MainFolder()), suffix_(std::move(suffix)) {}

TRunOutcome TRestoreRun::Run() {
    const TRunScope scope(frontEnd_, guard_);
    bool gatesPassed = false;
    try {
        AddLog(QStringLiteral("开始恢复备份: ") + suffix_);
        if (!PassFirstGates(
                frontEnd_, [this] { return CheckParameters(); }, {mainFolder_}, guard_)) {
            return TRunOutcome::Refused;
        }
        gatesPassed = true;
        return Restore();
    } catch (const std::exception& error) {
        frontEnd_.Message(QString::fromUtf8(error.what()), kAppCaption, TMessageIcon::Error);
        return gatesPassed ? TRunOutcome::Failed : TRunOutcome::Refused;
    }
}

QString TRestoreRun::CheckParameters() const {
    // The suffix becomes part of table names: nothing but its shape passes.
    if (!IsBackupSuffix(suffix_)) {
        return QStringLiteral("备份名称无效: ") + suffix_;
    }
    return CheckMainPartition(mainFolder_);
}

TRunOutcome TRestoreRun::Restore() {
    const config::TCustomDBSrvConfigure main = ReadPartitionConfig(mainFolder_);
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
        return Refuse(QStringLiteral("备份数据表不存在: ") + missing.join(QStringLiteral(", ")));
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
                return Refuse(QStringLiteral("数据表名已被占用: ") + table + undo);
            }
            kept << table + undo;
            renames << Renaming(table, table + undo);
        }
    }
    for (const QString& table : live) {
        renames << Renaming(BackupName(table, suffix_), table);
    }

    AddLog(QStringLiteral("当前数据表改名为: ") + kept.join(QStringLiteral(", ")));
    AddLog(QStringLiteral("恢复备份数据表..."));
    try {
        TakeOtherPartitionsRows(db, swapped, exists, suffix_, mainServerId);
        // One statement: the server renames every table or none.
        db.ExecSQL(QStringLiteral("RENAME TABLE ") + renames.join(QStringLiteral(", ")));
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("[异常] 恢复备份失败:") + QString::fromUtf8(error.what()));
        frontEnd_.Message(QStringLiteral("恢复备份失败,请将错误日志反馈给技术人员。"),
                          QStringLiteral("错误"), TMessageIcon::Error);
        return TRunOutcome::Failed;
    }
    AddLog(QStringLiteral("恢复完成"));
    frontEnd_.Message(QStringLiteral("恢复备份成功完成"), QStringLiteral("成功"),
                      TMessageIcon::Information);
    return TRunOutcome::Success;
}

TRunOutcome TRestoreRun::Refuse(const QString& text) {
    frontEnd_.Message(text, QStringLiteral("错误"), TMessageIcon::Warning);
    AddLog(text);
    return TRunOutcome::Refused;
}

}  // namespace olvek::merge
