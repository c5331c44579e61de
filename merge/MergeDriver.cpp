// The merge driver: work tables, the per-partition merges, and the swap.
#include "merge/MergeRun.h"

#include "merge/Backups.h"
#include "merge/ChunkedCopy.h"
#include "merge/DeferredKeys.h"
#include "merge/LayoutCheck.h"
#include "merge/ManagerDatabase.h"
#include "merge/MergeLedger.h"
#include "merge/MergeReport.h"
#include "merge/NameKeys.h"
#include "merge/NameMerges.h"
#include "merge/Partition.h"
#include "merge/RenameLog.h"
#include "merge/RunLog.h"
#include "merge/ServerNames.h"
#include "merge/WorkCopies.h"
#include "merge/migrate/SubMigration.h"

#include <QDate>

namespace olvek::merge {

namespace {

const QString kTempSuffix = QStringLiteral("_temp");
const QString kAccountTable = QStringLiteral("account");

// A sub-partition as the run merges it.
struct TSubPartition {
    QString folder;
    config::TCustomDBSrvConfigure config;
    std::unique_ptr<gamedb::TVarnDBEngine> engine;  // connected to its own server
    // On another server than the main partition: merged from its staging
    // database after the migration.
    bool migrated = false;
    QString database;  // the database the merge takes it from
    // Its account table as the run tells account tables apart: two
    // sub-partitions of one table have the same players.
    QString accountTable;
};

// `migrated` when it lives on `server`, another than the main partition's.
TSubPartition OpenSubPartition(const QString& folder, const config::TCustomDBSrvConfigure& main,
                               bool migrated, const TRunGuard::TServer& server) {
    TSubPartition sub;
    sub.folder = folder;
    sub.config = ReadPartitionConfig(folder);
    sub.engine = OpenEngine(sub.config);
    sub.migrated = migrated;
    sub.database = sub.migrated ? StagingDatabase(main.DBDataBase(), sub.config.ServerID())
                                : sub.config.DBDataBase();
    const QString database = ServerName(sub.config.DBDataBase(), server.ignoreCase);
    sub.accountTable = sub.migrated ? server.identity + QLatin1Char('/') + database : database;
    return sub;
}

QString Num(int value) {
    return QString::number(value);
}

QString ErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Makes a live table's work table in the main partition, empty, and gives
// the copy that fills it. The work table gets `deferred` keys only when they
// are given back.
TChunkedInsert MakeWorkTable(TMergeDatabase& db, const QString& live, const QString& work,
                             const QString& what, const QString& condition,
                             const TDeferredKeys& deferred = {}) {
    AddLog(QStringLiteral("创建%1临时表: ").arg(what) + work);
    CreateWorkTable(db, BackQuoted(live), BackQuoted(work), deferred);
    AddLog(QStringLiteral("%1临时表: ").arg(what) + work +
           QStringLiteral(" 创建完成,开始拷贝表内容"));
    return SameColumns(ColumnNames(db, BackQuoted(live)), BackQuoted(live), BackQuoted(work),
                       condition);
}

// Runs a copy on `db` within what one transaction of its server may write.
qint64 Fill(TMergeDatabase& db, const TChunkedInsert& copy) {
    return InsertInChunks(db, copy, db.TransactionBound());
}

// Adds a merged sub-partition to the merged-servers text; a text written by
// hand without its last comma gets one first, so the ids stay apart.
void AppendServerId(QString& merged, int serverId) {
    if (!merged.isEmpty() && !merged.endsWith(QLatin1Char(',')) && !merged.back().isSpace()) {
        merged += QLatin1Char(',');
    }
    merged += Num(serverId) + QLatin1Char(',');
}

// A connection of the run's own beside the first, on the main partition's
// database, doing its work in order.
std::unique_ptr<TWorkFills> WorkConnection(const config::TCustomDBSrvConfigure& main) {
    return std::make_unique<TWorkFills>([main] { return ConnectPartition(main); });
}

}  // namespace

void TMergeRun::ReachedStep(const QString& step) const {
    if (stepHook_) {
        stepHook_(step);
    }
}

TRunOutcome TMergeRun::RunMerge() {
    // Opening the main partition's database makes nothing: a failure here
    // ends the run through the caller's error report.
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
    const QString Rt = QualifiedTableName(mainDB, kMergeRenameTable + kTempSuffix);
    const QString mainAccounts = QualifiedTableName(mainDB, kAccountTable);
    TMergeLedger& ledger = ledger_;
    ledger.progress =
        TRunProgress(frontEnd_, EstimateRows(db, QStringList{mainFolder_} + subFolders_));
    mainServerId_ = M;

    // What a failure drops: the main partition's work tables, and a rename
    // log the run had to create. A dry run leaves nothing behind: the
    // sub-partitions' work tables go too.
    bool hadRenameLog = true;
    const QStringList mainWorkTables{BackQuoted(Pt), BackQuoted(Gt), BackQuoted(Vt), Rt};
    const auto workTables = [&] {
        QStringList tables = mainWorkTables;
        if (kind_ == TRunKind::DryRun) {
            tables << ledger.subWorkTables;
        }
        if (!hadRenameLog) {
            tables << BackQuoted(kMergeRenameTable);
        }
        return tables;
    };
    QString merged;
    try {
        SetMergeSession(db);
        const bool ignoreCase = NamesIgnoreCase(db);
        hadRenameLog =
            ServerTableNames(db, ignoreCase).contains(ServerName(kMergeRenameTable, ignoreCase));
        db.ExecSQL(QString(mergeRenameScript_).replace(QLatin1String("%s"), kMergeRenameTable));

        std::vector<TSubPartition> subs;
        for (const QString& folder : subFolders_) {
            subs.push_back(
                OpenSubPartition(folder, main, OnOtherServer(folder), guard_.ServerOf(folder)));
        }

        // Every live table the run copies or reads names from is kept from
        // writers until the swap, before the first copy.
        QList<TGuardedTable> guarded;
        for (const QString& table : {P, G, V, kMergeRenameTable}) {
            guarded.append({mainFolder_, QualifiedTableName(mainDB, table), true});
        }
        for (TSubPartition& sub : subs) {
            const QString subDB = sub.config.DBDataBase();
            guarded.append({sub.folder, QualifiedTableName(subDB, sub.engine->PlayerTableName())});
            guarded.append({sub.folder, QualifiedTableName(subDB, sub.engine->GuildTableName())});
            if (sub.migrated || ServerName(subDB, ignoreCase) != ServerName(mainDB, ignoreCase)) {
                guarded.append({sub.folder, QualifiedTableName(subDB, kAccountTable)});
                guarded.append({mainFolder_, mainAccounts});
            }
        }
        const QString refusal = guard_.LockTables(guarded);
        if (!refusal.isEmpty()) {
            if (!hadRenameLog) {
                DropTableIfPresent(db, BackQuoted(kMergeRenameTable));
            }
            frontEnd_.Message(refusal, QStringLiteral("错误"), TMessageIcon::Error);
            AddLog(refusal);
            return TRunOutcome::Refused;
        }
        // The character work table takes every partition's rows before
        // anything reads it by a plain key: its plain keys are built once,
        // after the loop. The main partition's rows are copied on a second
        // connection while the first reads their names from the live table,
        // which nobody can change during the run.
        const std::unique_ptr<TWorkFills> fills = WorkConnection(main);
        const TDeferredKeys characterKeys = TDeferredKeys::Of(db, BackQuoted(P));
        const QString keptCharacters = KeptCharacters(characterFilter_);
        const QString mainCharacters = QualifiedTableName(mainDB, Pt);
        const TChunkedInsert mainCopy =
            MakeWorkTable(db, P, Pt, QStringLiteral("角色"), keptCharacters, characterKeys);
        fills->Add(mainCharacters,
                   [mainCopy](TMergeDatabase& second) { return Fill(second, mainCopy); });
        TNameCollation::OfColumn(db, mainCharacters, ChrNameColumn().name)
            .AddColumnKeys(db, QualifiedTableName(mainDB, P), ChrNameColumn().name,
                           ledger.chrWorkNames.keys, keptCharacters);
        ledger.chrWorkNames.read = true;
        ledger.mainCharactersBefore = db.CountRows(BackQuoted(P));
        ledger.progress.StepDone();
        ReachedStep(QStringLiteral("preparation"));
        ledger.guilds += Fill(db, MakeWorkTable(db, G, Gt, QStringLiteral("行会"), QString()));
        ledger.mainGuildsBefore = ledger.guilds;
        Fill(db, MakeWorkTable(db, V, Vt, QStringLiteral("服务器记录"), QString()));
        AddLog(QStringLiteral("创建改名记录临时表: ") + Rt);
        DropTableIfPresent(db, Rt);
        db.ExecSQL(QString(mergeRenameScript_).replace(QLatin1String("%s"), Rt));
        AddLog(QStringLiteral("改名记录临时表: ") + Rt +
               QStringLiteral(" 创建完成,开始拷贝表内容"));
        Fill(db,
             SameColumns(ScriptColumnNames(mergeRenameScript_), BackQuoted(kMergeRenameTable), Rt));
        ledger.progress.StepDone();
        merged = db.SelectFirstText(
            QStringLiteral("SELECT mergedServers FROM %1 WHERE serverId = %2").arg(V, Num(M)),
            QStringLiteral("mergedServers"));

        reachedLoop_ = true;
        for (TSubPartition& sub : subs) {
            const int S = sub.config.ServerID();
            qint64 leftOutByMigration = 0;
            if (sub.migrated) {
                ledger.stagingDatabases << sub.database;
                leftOutByMigration =
                    MigrateSub(db, mainDB, sub.config, *sub.engine,
                               KeptCharacters(characterFilter_), [this](const QString& table) {
                                   ReachedStep(QStringLiteral("migrated ") + table);
                               });
            }
            const QString subDB = sub.database;
            AddLog(QStringLiteral("开始合并数据: [%1] 区 数据到 [%2] 区").arg(Num(S), Num(M)));
            // One database as the server sees it: one account table, nothing to merge.
            if (ServerName(subDB, ignoreCase) != ServerName(mainDB, ignoreCase)) {
                AddLog(QStringLiteral("发现子分区 [%1] 和 主分区 [%2] 不在同一个库中, 需要合并 "
                                      "account 表")
                           .arg(Num(S), Num(M)));
                MergeAccounts(db, ledger, sub.accountTable,
                              QualifiedTableName(subDB, kAccountTable), mainAccounts, Rt, S, M);
            }
            ReachedStep(QStringLiteral("players"));
            MergePlayers(db, ledger, characterFilter_,
                         QualifiedTableName(subDB, sub.engine->PlayerTableName()), mainCharacters,
                         Rt, S, M, fills.get());
            // The migration copied only the characters the delete options keep.
            ledger.subs.back().leftOut += leftOutByMigration;
            ReachedStep(QStringLiteral("guilds"));
            MergeGuilds(db, ledger, QualifiedTableName(subDB, sub.engine->GuildTableName()),
                        QualifiedTableName(mainDB, Gt), Rt, S, M);
            AddLog(QStringLiteral("完成合并: [%1] 区 数据到 [%2] 区").arg(Num(S), Num(M)));
            AppendServerId(merged, S);
        }
        ledger.characters += *fills->Take(mainCharacters);
        AddKeysReadingAhead(db, characterKeys, BackQuoted(Pt), *WorkConnection(main));
        fills->Finish();
        ledger.progress.StepDone();
        ReachedStep(QStringLiteral("check"));
        AddLog(QStringLiteral("校验合并结果..."));
        QString failure = CheckMergeResult(db, ledger, QualifiedTableName(mainDB, Pt),
                                           QualifiedTableName(mainDB, Gt), mainAccounts);
        if (failure.isEmpty()) {
            failure = guard_.LostLock();
        }
        if (!failure.isEmpty()) {
            return FailLoop(
                db, QStringLiteral("[异常] 校验失败,停止合区工作,删除临时数据表:") + failure,
                workTables());
        }
        AddLog(QStringLiteral("校验通过"));
        ledger.progress.StepDone();
    } catch (const std::exception& error) {
        return FailLoop(db,
                        QStringLiteral("[异常] 停止合区工作,删除临时数据表:") + ErrorText(error),
                        workTables());
    }

    if (kind_ == TRunKind::DryRun) {
        const QStringList kept = DropWorkTables(db, workTables());
        if (!kept.isEmpty()) {
            return DryRunLeftTables(kept);
        }
        const QString done = QStringLiteral("预演完成,未修改任何数据");
        AddLog(done);
        ledger.progress.Finish();
        return End(TRunOutcome::Success, true, done, QStringLiteral("预演"),
                   TMessageIcon::Information);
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
        const bool ignoreCase = NamesIgnoreCase(db);
        const QStringList live = SwappedTables(*mainEngine).All();
        const QStringList work{Pt, Gt, Rt, Vt};
        const QString backupSuffix = FreeBackupSuffix(ServerTableNames(db, ignoreCase), live,
                                                      QDate::currentDate(), ignoreCase);
        QStringList renames;
        for (const QString& table : live) {
            renames << table + QStringLiteral(" TO ") + BackupName(table, backupSuffix);
        }
        for (qsizetype i = 0; i < live.size(); ++i) {
            renames << work[i] + QStringLiteral(" TO ") + live[i];
        }
        ReachedStep(QStringLiteral("rename"));
        // One statement, so the server swaps every table or none: the main
        // partition is never left without its live tables.
        guard_.Swap(mainFolder_,
                    QStringLiteral("RENAME TABLE ") + renames.join(QStringLiteral(", ")));
        AddLog(QStringLiteral("数据备份完成,设置新表名"));
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("[异常] 完成阶段发现异常,停止合区工作。:") + ErrorText(error));
        DropWorkTables(db, {});
        // The swap is one statement: when it fails, the live tables stay.
        return End(TRunOutcome::Failed, false,
                   QStringLiteral("合区失败,完成阶段出现异常,请将错误日志反馈给技术人员。"),
                   QStringLiteral("错误"), TMessageIcon::Error);
    }
    // The staging databases hold only copies; a merge that could not drop
    // one has still merged, and the next run that migrates makes it anew.
    DropWorkTables(db, {});
    AddLog(QStringLiteral("合并完成"));
    ledger.progress.Finish();
    return End(TRunOutcome::Success, true, QStringLiteral("合区成功完成"), QStringLiteral("成功"),
               TMessageIcon::Information);
}

TRunOutcome TMergeRun::End(TRunOutcome outcome, bool mainChanged, const QString& text,
                           const QString& caption, TMessageIcon icon) {
    succeeded_ = outcome == TRunOutcome::Success;
    if (reachedLoop_) {
        for (const QString& line : MergeReport(ledger_, mainServerId_, mainChanged)) {
            AddLog(line);
        }
    }
    frontEnd_.Message(text, caption, icon);
    return outcome;
}

TRunOutcome TMergeRun::FailLoop(TMergeDatabase& db, const QString& line,
                                const QStringList& workTables) {
    AddLog(line);
    const QStringList kept = DropWorkTables(db, workTables);
    if (kind_ == TRunKind::DryRun && !kept.isEmpty()) {
        return DryRunLeftTables(kept);
    }
    return End(TRunOutcome::Failed, false, QStringLiteral("合区失败,请将错误日志反馈给技术人员。"),
               QStringLiteral("错误"), TMessageIcon::Error);
}

TRunOutcome TMergeRun::DryRunLeftTables(const QStringList& kept) {
    const QString text =
        QStringLiteral("预演失败,以下临时数据表未能删除:") + kept.join(QStringLiteral(", "));
    AddLog(text);
    return End(TRunOutcome::Failed, false, text, QStringLiteral("错误"), TMessageIcon::Error);
}

QStringList TMergeRun::DropWorkTables(TMergeDatabase& db, const QStringList& workTables) {
    // The clean-up runs after a failure, possibly on a broken connection; a
    // table it cannot drop is dropped by the next run's preparation. A rename
    // log the run made is among the tables it locked.
    guard_.UnlockTables();
    QStringList kept;
    for (const QString& table : workTables) {
        try {
            DropTableIfPresent(db, table);
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("[异常] ") + ErrorText(error));
            kept << table;
        }
    }
    for (const QString& staging : ledger_.stagingDatabases) {
        try {
            DropStagingDatabase(db, staging);
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("[异常] ") + ErrorText(error));
            kept << BackQuoted(staging);
        }
    }
    ledger_.stagingDatabases.clear();
    return kept;
}

}  // namespace olvek::merge
