#include "merge/run/MergeDriver.h"

#include "merge/migrate/SubMigration.h"
#include "merge/names/NameKeys.h"
#include "merge/names/NameMerges.h"
#include "merge/record/MergeReport.h"
#include "merge/record/RenameLog.h"
#include "merge/record/RunLog.h"
#include "merge/run/Backups.h"
#include "merge/sql/ChunkedCopy.h"
#include "merge/sql/Columns.h"
#include "merge/sql/ErrorText.h"
#include "merge/sql/ServerNames.h"

#include <QDate>

#include <deque>

namespace olvek::merge {

namespace {

const QString kTempSuffix = QStringLiteral("_temp");
const QString kAccountTable = QStringLiteral("account");

QString Num(int value) {
    return QString::number(value);
}

// Why the merge stopped, for its log. A statement that waited its longest
// for a table fails as a lock wait timeout: behind the run's own read locks
// only another session's request of the exclusive kind keeps it waiting. A
// statement the server aborts for another's sake fails as a deadlock: on a
// cluster, another session's change that another node replicates into a
// table the run reads. The run's own connections do not abort each other,
// so a deadlock while no other session uses the run's databases is a fault
// of the run.
QString FailureText(const std::exception& error, TRunGuard& guard) {
    const QString text = ErrorText(error);
    if (text.contains(QLatin1String("Lock wait timeout"))) {
        return QStringLiteral(
                   "合区期间有其他会话在等待合区正在读取的数据表(LOCK TABLES … WRITE、"
                   "FLUSH TABLES 或修改表结构),读取等待超过 %1 秒被中止。请先停止使用"
                   "该数据库的游戏服务器和工具。(%2)")
            .arg(QString::number(kRunLockWaitSeconds), text);
    }
    if (!text.contains(QLatin1String("Deadlock found when trying to get lock"))) {
        return text;
    }
    QString others;
    try {
        others = guard.OtherSessions();
    } catch (const std::exception&) {
        // The run's connections are failing too: no other session is known.
    }
    if (!others.isEmpty()) {
        return QStringLiteral("合区期间有其他会话写入了合区正在读取的数据表,读取被中止(%1)。%2")
            .arg(text, others);
    }
    return QStringLiteral(
               "合区的数据库连接之间发生冲突,读取被中止(%1)。没有其他会话在使用合区的数据库:"
               "这是合区工具的问题,请将错误日志反馈给技术人员。")
        .arg(text);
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

}  // namespace

TMergeDriver::TMergeDriver(TMergeFrontEnd& frontEnd, const TRunRequest& request, TRunKind kind,
                           const QList<TPartition>& partitions, TRunGuard& guard,
                           TMergeRun::StepHook stepHook)
    : frontEnd_(frontEnd),
      kind_(kind),
      main_(partitions.front()),
      subPartitions_(partitions.mid(1)),
      guard_(guard),
      stepHook_(std::move(stepHook)),
      characterFilter_(BuildCharacterFilter(request.deleteOptions, QDate::currentDate())),
      keptCharacters_(KeptCharacters(characterFilter_)),
      mergeRenameScript_(LoadMergeRenameScript()) {}

TRunResult TMergeDriver::Run() {
    OpenMainTables();
    try {
        PrepareRenameLog();
        OpenSubPartitions();
        const QString refusal = LockLiveTables();
        if (!refusal.isEmpty()) {
            return Refuse(refusal);
        }
        CopyMainPartition();
        passedGates_ = true;
        for (TSubPartition& sub : subs_) {
            MergeSubPartition(sub);
        }
        FinishCharacters();
        const QString failure = CheckBeforeSwap();
        if (!failure.isEmpty()) {
            return FailBeforeSwap(QStringLiteral("[异常] 校验失败,停止合区工作,删除临时数据表:") +
                                  failure);
        }
    } catch (const std::exception& error) {
        return FailBeforeSwap(QStringLiteral("[异常] 停止合区工作,删除临时数据表:") +
                              FailureText(error, guard_));
    }
    return kind_ == TRunKind::DryRun ? EndDryRun() : SwapAndEnd();
}

void TMergeDriver::OpenMainTables() {
    mainEngine_ = OpenEngine(main_.config);
    db_.emplace(mainEngine_->DBManager());
    const QString mainDB = main_.config.DBDataBase();
    tables_.database = mainDB;
    tables_.players = mainEngine_->PlayerTableName();
    tables_.guilds = mainEngine_->GuildTableName();
    tables_.servers = mainEngine_->ServerTableName();
    tables_.playersWork = AppendTableSuffix(tables_.players, kTempSuffix);
    tables_.guildsWork = AppendTableSuffix(tables_.guilds, kTempSuffix);
    tables_.serversWork = AppendTableSuffix(tables_.servers, kTempSuffix);
    tables_.renamesWork = QualifiedTableName(mainDB, kMergeRenameTable + kTempSuffix);
    tables_.accounts = QualifiedTableName(mainDB, kAccountTable);
    QStringList folders{main_.folder};
    for (const TPartition& sub : subPartitions_) {
        folders << sub.folder;
    }
    ledger_.progress = TRunProgress(frontEnd_, EstimateRows(*db_, folders));
}

void TMergeDriver::PrepareRenameLog() {
    SetMergeSession(*db_);
    ignoreCase_ = NamesIgnoreCase(*db_);
    hadRenameLog_ =
        ServerTableNames(*db_, ignoreCase_).contains(ServerName(kMergeRenameTable, ignoreCase_));
    db_->ExecSQL(QString(mergeRenameScript_).replace(QLatin1String("%s"), kMergeRenameTable));
}

void TMergeDriver::OpenSubPartitions() {
    for (const TPartition& partition : subPartitions_) {
        const TRunGuard::TServer server = guard_.ServerOf(partition.folder);
        TSubPartition sub;
        sub.partition = partition;
        sub.engine = OpenEngine(partition.config);
        sub.migrated = server.identity != guard_.ServerOf(main_.folder).identity;
        sub.database = sub.migrated ? StagingDatabase(tables_.database, partition.config.ServerID())
                                    : partition.config.DBDataBase();
        const QString database = ServerName(partition.config.DBDataBase(), server.ignoreCase);
        sub.accountTable = sub.migrated ? server.identity + QLatin1Char('/') + database : database;
        subs_.push_back(std::move(sub));
    }
}

QString TMergeDriver::LockLiveTables() {
    // Every live table the run copies or reads names from is kept from
    // writers until the swap, before the first copy.
    const QString mainDB = tables_.database;
    QList<TGuardedTable> guarded;
    for (const QString& table :
         {tables_.players, tables_.guilds, tables_.servers, kMergeRenameTable}) {
        guarded.append({main_.folder, QualifiedTableName(mainDB, table), true});
    }
    for (const TSubPartition& sub : subs_) {
        const QString subDB = sub.partition.config.DBDataBase();
        const QString folder = sub.partition.folder;
        const auto retired = [&](const QString& table) {
            guarded.append({folder, QualifiedTableName(subDB, table), false, true});
        };
        retired(sub.engine->PlayerTableName());
        retired(sub.engine->GuildTableName());
        if (sub.migrated || ServerName(subDB, ignoreCase_) != ServerName(mainDB, ignoreCase_)) {
            retired(kAccountTable);
            guarded.append({main_.folder, tables_.accounts});
        }
    }
    return guard_.LockTables(guarded);
}

void TMergeDriver::CopyMainPartition() {
    // The character work table takes every partition's rows before anything
    // reads it by a plain key: its plain keys are built once, after the
    // sub-partitions. The main partition's rows are copied on a second
    // connection while the first reads their names from the live table,
    // which nobody can change during the run.
    const QString mainDB = tables_.database;
    fills_ = WorkConnection();
    characterKeys_ = TDeferredKeys::Of(*db_, BackQuoted(tables_.players));
    const QString mainCharacters = QualifiedTableName(mainDB, tables_.playersWork);
    const TChunkedInsert charactersCopy =
        MakeWorkTable(tables_.players, tables_.playersWork, QStringLiteral("角色"), keptCharacters_,
                      characterKeys_);
    fills_->Add(mainCharacters,
                [charactersCopy](TMergeDatabase& second) { return Fill(second, charactersCopy); });
    TNameCollation::OfColumn(*db_, mainCharacters, ChrNameColumn().name)
        .AddColumnKeys(*db_, QualifiedTableName(mainDB, tables_.players), ChrNameColumn().name,
                       ledger_.chrWorkNames.keys, keptCharacters_);
    ledger_.chrWorkNames.read = true;
    ledger_.mainCharactersBefore = db_->CountRows(BackQuoted(tables_.players));
    ledger_.progress.StepDone();
    ReachedStep(QStringLiteral("preparation"));

    // The copies on this connection tell the step hook of each chunk that
    // another follows.
    const auto fillHere = [this](TChunkedInsert copy) {
        copy.betweenChunks = [this] { ReachedStep(QStringLiteral("chunk")); };
        return Fill(*db_, copy);
    };
    ledger_.guilds += fillHere(
        MakeWorkTable(tables_.guilds, tables_.guildsWork, QStringLiteral("行会"), QString()));
    ledger_.mainGuildsBefore = ledger_.guilds;
    fillHere(MakeWorkTable(tables_.servers, tables_.serversWork, QStringLiteral("服务器记录"),
                           QString()));
    const QString& renames = tables_.renamesWork;
    AddLog(QStringLiteral("创建改名记录临时表: ") + renames);
    DropTableIfPresent(*db_, renames);
    db_->ExecSQL(QString(mergeRenameScript_).replace(QLatin1String("%s"), renames));
    AddLog(QStringLiteral("改名记录临时表: ") + renames +
           QStringLiteral(" 创建完成,开始拷贝表内容"));
    TChunkedInsert renamesCopy =
        SameColumns(ScriptColumnNames(mergeRenameScript_), BackQuoted(kMergeRenameTable), renames);
    renamesCopy.freshCopy = true;
    fillHere(renamesCopy);
    ledger_.progress.StepDone();
    mergedServers_ =
        db_->SelectFirstText(QStringLiteral("SELECT mergedServers FROM %1 WHERE serverId = %2")
                                 .arg(tables_.servers, Num(main_.config.ServerID())),
                             QStringLiteral("mergedServers"));
}

void TMergeDriver::MergeSubPartition(TSubPartition& sub) {
    const QString mainDB = tables_.database;
    const int S = sub.partition.config.ServerID();
    const int M = main_.config.ServerID();
    qint64 leftOutByMigration = 0;
    if (sub.migrated) {
        ledger_.stagingDatabases << sub.database;
        leftOutByMigration = MigrateSub(
            *db_, mainDB, sub.partition.config, *sub.engine, keptCharacters_,
            [this](const QString& table) { ReachedStep(QStringLiteral("migrated ") + table); });
    }
    const QString subDB = sub.database;
    AddLog(QStringLiteral("开始合并数据: [%1] 区 数据到 [%2] 区").arg(Num(S), Num(M)));
    // One database as the server sees it: one account table, nothing to merge.
    if (ServerName(subDB, ignoreCase_) != ServerName(mainDB, ignoreCase_)) {
        AddLog(QStringLiteral("发现子分区 [%1] 和 主分区 [%2] 不在同一个库中, 需要合并 "
                              "account 表")
                   .arg(Num(S), Num(M)));
        MergeAccounts(*db_, ledger_, sub.accountTable, QualifiedTableName(subDB, kAccountTable),
                      tables_.accounts, tables_.renamesWork, S, M);
    }
    ReachedStep(QStringLiteral("players"));
    MergePlayers(
        *db_, ledger_, characterFilter_, QualifiedTableName(subDB, sub.engine->PlayerTableName()),
        QualifiedTableName(mainDB, tables_.playersWork), tables_.renamesWork, S, M, fills_.get());
    // The migration copied only the characters the delete options keep.
    ledger_.subs.back().leftOut += leftOutByMigration;
    ReachedStep(QStringLiteral("guilds"));
    MergeGuilds(*db_, ledger_, QualifiedTableName(subDB, sub.engine->GuildTableName()),
                QualifiedTableName(mainDB, tables_.guildsWork), tables_.renamesWork, S, M);
    AddLog(QStringLiteral("完成合并: [%1] 区 数据到 [%2] 区").arg(Num(S), Num(M)));
    AppendServerId(mergedServers_, S);
}

void TMergeDriver::FinishCharacters() {
    ledger_.characters += *fills_->Take(QualifiedTableName(tables_.database, tables_.playersWork));
    AddKeysReadingAhead(*db_, characterKeys_, BackQuoted(tables_.playersWork), *WorkConnection());
    fills_->Finish();
    ledger_.progress.StepDone();
}

QString TMergeDriver::CheckBeforeSwap() {
    ReachedStep(QStringLiteral("check"));
    AddLog(QStringLiteral("校验合并结果..."));
    // The work tables' rows are counted in the live tables they came from,
    // each on its own server: a migrated sub-partition's too, whose staging
    // copy could have ended short as well.
    const QString mainDB = tables_.database;
    TWorkTableRows characters{
        QualifiedTableName(mainDB, tables_.playersWork),
        {{&*db_, QualifiedTableName(mainDB, tables_.players), keptCharacters_}}};
    TWorkTableRows guilds{QualifiedTableName(mainDB, tables_.guildsWork),
                          {{&*db_, QualifiedTableName(mainDB, tables_.guilds), QString()}}};
    std::deque<TManagerDatabase> subDbs;
    for (const TSubPartition& sub : subs_) {
        TManagerDatabase* subDb = &subDbs.emplace_back(sub.engine->DBManager());
        const QString subDB = sub.partition.config.DBDataBase();
        const int S = sub.partition.config.ServerID();
        characters.sources.append({subDb, QualifiedTableName(subDB, sub.engine->PlayerTableName()),
                                   SubPartitionRows(keptCharacters_, S)});
        guilds.sources.append({subDb, QualifiedTableName(subDB, sub.engine->GuildTableName()),
                               SubPartitionRows(QString(), S)});
    }
    QString failure = CheckMergeResult(*db_, ledger_, characters, guilds, tables_.accounts);
    if (failure.isEmpty()) {
        // A dry run swaps nothing: what waits for its tables waits for
        // nothing else.
        failure = kind_ == TRunKind::DryRun ? guard_.LostLock() : guard_.CheckBeforeSwap();
    }
    if (failure.isEmpty()) {
        AddLog(QStringLiteral("校验通过"));
        ledger_.progress.StepDone();
    }
    return failure;
}

TRunResult TMergeDriver::EndDryRun() {
    const QStringList kept = DropWorkTables(WorkTables());
    if (!kept.isEmpty()) {
        return DryRunLeftTables(kept);
    }
    const QString done = QStringLiteral("预演完成,未修改任何数据");
    AddLog(done);
    ledger_.progress.Finish();
    return End(TRunOutcome::Success, true, done, QStringLiteral("预演"), TMessageIcon::Information);
}

TRunResult TMergeDriver::SwapAndEnd() {
    QStringList reachedBackups;
    try {
        StampServerRow();
        AddLog(QStringLiteral("备份主分区数据..."));
        ReachedStep(QStringLiteral("rename"));
        // One statement, so the server swaps every table or none: the main
        // partition is never left without its live tables.
        reachedBackups =
            guard_.Swap(SwapRenames(), [this] { ReachedStep(QStringLiteral("swap checked")); });
        AddLog(QStringLiteral("数据备份完成,设置新表名"));
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("[异常] 完成阶段发现异常,停止合区工作。:") + ErrorText(error));
        // The swap is one statement: when it fails, the live tables stay,
        // and the work tables are the run's own still.
        DropWorkTables(WorkTables());
        return End(TRunOutcome::Failed, false,
                   QStringLiteral("合区失败,完成阶段出现异常,请将错误日志反馈给技术人员。"),
                   kErrorCaption, TMessageIcon::Error);
    }
    // The sub-partitions' tables are held until now: a writer waiting for
    // one writes into a partition that is merged already.
    const QString queued = guard_.QueuedWriter();
    // The staging databases hold only copies; a merge that could not drop
    // one has still merged, and the next run that migrates makes it anew.
    DropWorkTables({});
    AddLog(QStringLiteral("合并完成"));
    ledger_.progress.Finish();
    return EndSwapped(reachedBackups, queued);
}

void TMergeDriver::StampServerRow() {
    const int M = main_.config.ServerID();
    AddLog(QStringLiteral("设置合区时间..."));
    db_->ExecForServer(
        QStringLiteral("UPDATE %1 SET mergeTime=:mergeTime WHERE serverId =:serverId")
            .arg(tables_.serversWork),
        M, QStringLiteral("mergeTime"), QDateTime::currentDateTime());
    AddLog(QStringLiteral("设置合区服务器ID..."));
    db_->ExecForServer(
        QStringLiteral("UPDATE %1 SET mergedServers=:mergedServers WHERE serverId =:serverId")
            .arg(tables_.serversWork),
        M, QStringLiteral("mergedServers"), mergedServers_);
}

QList<TRenamePair> TMergeDriver::SwapRenames() {
    const QStringList live = SwappedTables(*mainEngine_).All();
    const QStringList work{tables_.playersWork, tables_.guildsWork, tables_.renamesWork,
                           tables_.serversWork};
    const QString backupSuffix = FreeBackupSuffix(ServerTableNames(*db_, ignoreCase_), live,
                                                  QDate::currentDate(), ignoreCase_);
    QList<TRenamePair> renames;
    for (const QString& table : live) {
        renames.append({table, BackupName(table, backupSuffix)});
    }
    for (qsizetype i = 0; i < live.size(); ++i) {
        renames.append({work[i], live[i]});
    }
    return renames;
}

TRunResult TMergeDriver::EndSwapped(const QStringList& reachedBackups, const QString& queued) {
    if (!reachedBackups.isEmpty()) {
        const QString text =
            QStringLiteral(
                "[异常] 合区已完成切换,但切换时有其他会话写入了数据表 %1,这些写入只在"
                "其备份表中。请核对备份表,并将错误日志反馈给技术人员。")
                .arg(reachedBackups.join(QStringLiteral(", ")));
        AddLog(text);
        return End(TRunOutcome::Failed, true, text, kErrorCaption, TMessageIcon::Error);
    }
    if (!queued.isEmpty()) {
        const QString text =
            QStringLiteral(
                "合区成功完成,但子分区数据表 %1 上有会话在等待写入:该写入将进入已合并"
                "的子分区,不会出现在合并后的数据中。请确认该子分区的游戏服务器已经"
                "停止。")
                .arg(ReadableTable(queued));
        AddLog(text);
        return End(TRunOutcome::Success, true, text, kSuccessCaption, TMessageIcon::Warning);
    }
    return End(TRunOutcome::Success, true, QStringLiteral("合区成功完成"), kSuccessCaption,
               TMessageIcon::Information);
}

TChunkedInsert TMergeDriver::MakeWorkTable(const QString& live, const QString& work,
                                           const QString& what, const QString& condition,
                                           const TDeferredKeys& deferred) {
    AddLog(QStringLiteral("创建%1临时表: ").arg(what) + work);
    CreateWorkTable(*db_, BackQuoted(live), BackQuoted(work), deferred);
    AddLog(QStringLiteral("%1临时表: ").arg(what) + work +
           QStringLiteral(" 创建完成,开始拷贝表内容"));
    TChunkedInsert copy = SameColumns(ColumnNames(*db_, BackQuoted(live)), BackQuoted(live),
                                      BackQuoted(work), condition);
    copy.freshCopy = true;
    return copy;
}

std::unique_ptr<TWorkFills> TMergeDriver::WorkConnection() const {
    return std::make_unique<TWorkFills>(
        [config = main_.config] { return ConnectPartition(config); });
}

QStringList TMergeDriver::WorkTables() const {
    QStringList tables{BackQuoted(tables_.playersWork), BackQuoted(tables_.guildsWork),
                       BackQuoted(tables_.serversWork), tables_.renamesWork};
    if (kind_ == TRunKind::DryRun) {
        tables << ledger_.subWorkTables;
    }
    if (!hadRenameLog_) {
        tables << BackQuoted(kMergeRenameTable);
    }
    return tables;
}

QStringList TMergeDriver::DropWorkTables(const QStringList& workTables) {
    // The clean-up runs after a failure, possibly on a broken connection; a
    // table it cannot drop is dropped by the next run's preparation. A rename
    // log the run made is among the tables it locked, and a fill under way
    // writes into a work table until it ends.
    fills_.reset();
    guard_.UnlockTables();
    QStringList kept;
    for (const QString& table : workTables) {
        try {
            DropTableIfPresent(*db_, table);
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("[异常] ") + ErrorText(error));
            kept << table;
        }
    }
    for (const QString& staging : ledger_.stagingDatabases) {
        try {
            DropStagingDatabase(*db_, staging);
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("[异常] ") + ErrorText(error));
            kept << BackQuoted(staging);
        }
    }
    ledger_.stagingDatabases.clear();
    return kept;
}

TRunResult TMergeDriver::Refuse(const QString& refusal) {
    // Nothing is made yet but a rename log the run had just created.
    if (!hadRenameLog_) {
        DropTableIfPresent(*db_, BackQuoted(kMergeRenameTable));
    }
    frontEnd_.Message(refusal, kErrorCaption, TMessageIcon::Error);
    AddLog(refusal);
    return {};
}

TRunResult TMergeDriver::FailBeforeSwap(const QString& line) {
    AddLog(line);
    const QStringList kept = DropWorkTables(WorkTables());
    if (kind_ == TRunKind::DryRun && !kept.isEmpty()) {
        return DryRunLeftTables(kept);
    }
    return End(TRunOutcome::Failed, false, QStringLiteral("合区失败,请将错误日志反馈给技术人员。"),
               kErrorCaption, TMessageIcon::Error);
}

TRunResult TMergeDriver::DryRunLeftTables(const QStringList& kept) {
    const QString text =
        QStringLiteral("预演失败,以下临时数据表未能删除:") + kept.join(QStringLiteral(", "));
    AddLog(text);
    return End(TRunOutcome::Failed, false, text, kErrorCaption, TMessageIcon::Error);
}

TRunResult TMergeDriver::End(TRunOutcome outcome, bool mainChanged, const QString& text,
                             const QString& caption, TMessageIcon icon) {
    TRunResult result;
    result.outcome = outcome;
    result.passedGates = passedGates_;
    if (passedGates_) {
        result.summary = SummarizeMerge(ledger_, main_.config.ServerID(), mainChanged);
        for (const QString& line : MergeReport(result.summary)) {
            AddLog(line);
        }
        // A run changes the main partition (a dry run: would change it)
        // exactly when it succeeds.
        if (outcome == TRunOutcome::Success) {
            result.renames = ledger_.renames;
        }
    }
    frontEnd_.Message(text, caption, icon);
    return result;
}

void TMergeDriver::ReachedStep(const QString& step) const {
    if (stepHook_) {
        stepHook_(step);
    }
}

}  // namespace olvek::merge
