// The merge driver: work tables, the per-partition merges, and the swap.
#include "merge/MergeRun.h"

#include "merge/ManagerDatabase.h"
#include "merge/NameMerges.h"
#include "merge/Partition.h"
#include "merge/RenameLog.h"
#include "merge/RunLog.h"

#include <QDate>

namespace olvek::merge {

namespace {

const QString kMergeRename = QStringLiteral("merge_rename");
const QString kTempSuffix = QStringLiteral("_temp");

QString Num(int value) {
    return QString::number(value);
}

// A main-partition table name (bare, from the engine) in back-quotes.
QString Quoted(const QString& table) {
    return QStringLiteral("`%1`").arg(table);
}

QString ErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Copies a live table of the main partition into its work table.
void CopyToWorkTable(TMergeDatabase& db, const QString& live, const QString& work,
                     const QString& what, const QString& condition) {
    AddLog(QStringLiteral("创建%1临时表: ").arg(what) + work);
    db.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(work));
    db.ExecSQL(QStringLiteral("create table `%1` like `%2`").arg(work, live));
    AddLog(QStringLiteral("%1临时表: ").arg(what) + work +
           QStringLiteral(" 创建完成,开始拷贝表内容"));
    if (condition.isEmpty()) {
        db.ExecSQL(QStringLiteral("insert into `%1` SELECT * from `%2`").arg(work, live));
    } else {
        db.ExecSQL(QStringLiteral("insert into `%1` SELECT * from `%2` WHERE %3")
                       .arg(work, live, condition));
    }
}

}  // namespace

void TMergeRun::ReachedStep(const QString& step) const {
    if (stepHook_) {
        stepHook_(step);
    }
}

TRunOutcome TMergeRun::RunMerge() {
    // Preparation: errors here end the run through the caller's error report.
    const config::TCustomDBSrvConfigure main = ReadPartitionConfig(mainFolder_);
    const auto mainEngine = OpenEngine(main);
    TManagerDatabase db(mainEngine->DBManager());
    const QString mainDB = main.DBDataBase();
    const int M = main.ServerID();
    const QString P = mainEngine->PlayerTableName();
    const QString G = mainEngine->GuildTableName();
    const QString V = mainEngine->ServerTableName();
    const QString Pt = AppendTableSuffix(P, kTempSuffix);
    const QString Gt = AppendTableSuffix(G, kTempSuffix);
    const QString Vt = AppendTableSuffix(V, kTempSuffix);
    const QString Rt = QualifiedTableName(mainDB, kMergeRename + kTempSuffix);

    CopyToWorkTable(db, P, Pt, QStringLiteral("角色"), KeptCharacters(characterFilter_));
    ReachedStep(QStringLiteral("preparation"));
    CopyToWorkTable(db, G, Gt, QStringLiteral("行会"), QString());
    CopyToWorkTable(db, V, Vt, QStringLiteral("服务器记录"), QString());
    AddLog(QStringLiteral("创建改名记录临时表: ") + Rt);
    db.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Rt));
    db.ExecSQL(QString(mergeRenameScript_).replace(QLatin1String("%s"), Rt));
    db.ExecSQL(QString(mergeRenameScript_).replace(QLatin1String("%s"), kMergeRename));
    AddLog(QStringLiteral("改名记录临时表: ") + Rt + QStringLiteral(" 创建完成,开始拷贝表内容"));
    db.ExecSQL(QStringLiteral("insert into %1 SELECT * from %2").arg(Rt, kMergeRename));
    QString merged = db.SelectFirstText(
        QStringLiteral("SELECT mergedServers FROM %1 WHERE serverId = %2").arg(V, Num(M)),
        QStringLiteral("mergedServers"));

    try {
        for (const QString& folder : subFolders_) {
            const config::TCustomDBSrvConfigure sub = ReadPartitionConfig(folder);
            const auto subEngine = OpenEngine(sub);
            const int S = sub.ServerID();
            const QString subDB = sub.DBDataBase();
            AddLog(QStringLiteral("开始合并数据: [%1] 区 数据到 [%2] 区").arg(Num(S), Num(M)));
            if (subDB != mainDB) {
                AddLog(QStringLiteral("发现子分区 [%1] 和 主分区 [%2] 不在同一个库中, 需要合并 "
                                      "account 表")
                           .arg(Num(S), Num(M)));
                MergeAccounts(db, QualifiedTableName(subDB, QStringLiteral("account")),
                              QualifiedTableName(mainDB, QStringLiteral("account")), Rt, S, M);
            }
            ReachedStep(QStringLiteral("players"));
            MergePlayers(db, characterFilter_,
                         QualifiedTableName(subDB, subEngine->PlayerTableName()),
                         QualifiedTableName(mainDB, Pt), Rt, S, M);
            ReachedStep(QStringLiteral("guilds"));
            MergeGuilds(db, QualifiedTableName(subDB, subEngine->GuildTableName()),
                        QualifiedTableName(mainDB, Gt), Rt, S, M);
            AddLog(QStringLiteral("完成合并: [%1] 区 数据到 [%2] 区").arg(Num(S), Num(M)));
            merged += Num(S) + QLatin1Char(',');
        }
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("[异常] 停止合区工作,删除临时数据表:") + ErrorText(error));
        DropWorkTables(db, {Quoted(Pt), Quoted(Gt), Quoted(Vt), Rt});
        frontEnd_.Message(QStringLiteral("合区失败,请将错误日志反馈给技术人员。"),
                          QStringLiteral("错误"), TMessageIcon::Error);
        return TRunOutcome::Failed;
    }

    try {
        AddLog(QStringLiteral("设置合区时间..."));
        db.ExecForServer(
            QStringLiteral("UPDATE %1 SET mergeTime=:mergeTime WHERE serverId =:serverId").arg(Vt),
            M, QStringLiteral("mergeTime"), QDateTime::currentDateTime());
        AddLog(QStringLiteral("设置合区服务器ID..."));
        db.ExecForServer(
            QStringLiteral("UPDATE %1 SET mergedServers=:mergedServers WHERE serverId =:serverId")
                .arg(Vt),
            M, QStringLiteral("mergedServers"), merged);
        AddLog(QStringLiteral("备份主分区数据..."));
        const QString backupSuffix =
            QDate::currentDate().toString(QStringLiteral("_bak_yyyy_MM_dd"));
        const QStringList live{P, G, kMergeRename, V};
        const QStringList work{Pt, Gt, Rt, Vt};
        QStringList renames;
        for (const QString& table : live) {
            db.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS %1 ").arg(table + backupSuffix));
            renames << table + QStringLiteral(" TO ") + table + backupSuffix;
        }
        for (qsizetype i = 0; i < live.size(); ++i) {
            renames << work[i] + QStringLiteral(" TO ") + live[i];
        }
        ReachedStep(QStringLiteral("rename"));
        // One statement, so the server swaps every table or none: the main
        // partition is never left without its live tables.
        db.ExecSQL(QStringLiteral("RENAME TABLE ") + renames.join(QStringLiteral(", ")));
        AddLog(QStringLiteral("数据备份完成,设置新表名"));
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("[异常] 完成阶段发现异常,停止合区工作。:") + ErrorText(error));
        frontEnd_.Message(QStringLiteral("合区失败,完成阶段出现异常,请将错误日志反馈给技术人员。"),
                          QStringLiteral("错误"), TMessageIcon::Error);
        return TRunOutcome::Failed;
    }
    AddLog(QStringLiteral("合并完成"));
    frontEnd_.Message(QStringLiteral("合区成功完成"), QStringLiteral("成功"),
                      TMessageIcon::Information);
    return TRunOutcome::Success;
}

void TMergeRun::DropWorkTables(TMergeDatabase& db, const QStringList& workTables) {
    // The clean-up runs after a failure, possibly on a broken connection; a
    // table it cannot drop is dropped by the next run's preparation.
    for (const QString& table : workTables) {
        try {
            db.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("[异常] ") + ErrorText(error));
        }
    }
}

}  // namespace olvek::merge
