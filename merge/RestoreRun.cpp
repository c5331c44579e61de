#include "merge/RestoreRun.h"

#include "merge/Backups.h"
#include "merge/Gates.h"
#include "merge/ManagerDatabase.h"
#include "merge/Partition.h"
#include "merge/RenameLog.h"
#include "merge/RunLog.h"
#include "merge/RunScope.h"
#include "merge/ServerNames.h"

#include <utility>

namespace olvek::merge {

namespace {

QString Renaming(const QString& from, const QString& to) {
    return BackQuoted(from) + QStringLiteral(" TO ") + BackQuoted(to);
}

}  // namespace

TRestoreRun::TRestoreRun(TMergeFrontEnd& frontEnd, QString suffix)
    : frontEnd_(frontEnd), mainFolder_(frontEnd.MainFolder()), suffix_(std::move(suffix)) {}

TRunOutcome TRestoreRun::Run() {
    const TRunScope scope(frontEnd_);
    bool gatesPassed = false;
    try {
        AddLog(QStringLiteral("开始恢复备份: ") + suffix_);
        if (!PassFirstGates(frontEnd_, [this] { return CheckParameters(); }, {mainFolder_})) {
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
    const auto engine = OpenEngine(ReadPartitionConfig(mainFolder_));
    TManagerDatabase db(engine->DBManager());
    const bool ignoreCase = NamesIgnoreCase(db);
    const QSet<QString> existing = ServerTableNames(db, ignoreCase);
    const auto exists = [&](const QString& table) {
        return existing.contains(ServerName(table, ignoreCase));
    };

    AddLog(QStringLiteral("检查备份数据表..."));
    const QStringList live = SwappedTables(*engine).All();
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
