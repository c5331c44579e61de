// The gates before a run: parameter checks, connection test and, before a
// merge, the already-merged guard.
#include "merge/run/Gates.h"

#include "db/uDBEngine.h"
#include "merge/migrate/SubMigration.h"
#include "merge/record/RenameLog.h"
#include "merge/record/RunLog.h"
#include "merge/run/LayoutCheck.h"
#include "merge/run/LoginRights.h"
#include "merge/sql/Columns.h"
#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/Partition.h"
#include "merge/sql/Quoting.h"
#include "merge/sql/ServerNames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <stdexcept>

namespace olvek::merge {

namespace {

[[noreturn]] void Raise(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// The server ids listed in servers.mergedServers: decimal numbers, each
// followed by a comma (blanks also separate). Junk or a repeated id raises.
QSet<int> ParseMergedServers(const QString& text) {
    static const QRegularExpression kSeparators(QStringLiteral("[,\\s]+"));
    QSet<int> ids;
    for (const QString& piece : text.split(kSeparators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = piece.toInt(&ok, 10);
        if (!ok) {
            Raise(QStringLiteral("servers.mergedServers 中有无法识别的服务器ID: %1").arg(piece));
        }
        if (ids.contains(id)) {
            Raise(QStringLiteral("servers.mergedServers 中有重复的服务器ID: %1").arg(id));
        }
        ids.insert(id);
    }
    return ids;
}

const QString kSelect = QStringLiteral("SELECT");
const QString kInsert = QStringLiteral("INSERT");
const QString kCreate = QStringLiteral("CREATE");
const QString kDrop = QStringLiteral("DROP");
const QString kAlter = QStringLiteral("ALTER");
const QString kLockTables = QStringLiteral("LOCK TABLES");

// The main partition's database: work tables made, filled, keyed and
// swapped in, temporary tables of renames, the live tables locked.
const QStringList kMainRights{kSelect,
                              kInsert,
                              QStringLiteral("UPDATE"),
                              kCreate,
                              kDrop,
                              kAlter,
                              QStringLiteral("CREATE TEMPORARY TABLES"),
                              kLockTables};
// Another database of its server the main partition's login merges from:
// its tables read and locked, its work tables made beside them.
const QStringList kSubRights{kSelect, kInsert, kCreate, kDrop, kAlter, kLockTables};
// A staging database: made (CREATE on it), filled, keyed and dropped.
const QStringList kStagingRights{kSelect, kInsert, kCreate, kDrop, kAlter};
// A sub-partition's database on its own server: only read and locked.
const QStringList kReadRights{kSelect, kLockTables};

// The refusal naming the `missing` rights of the login of `partition`, or
// empty when none is.
QString Refusal(const TPartition& partition, const QString& database, const QStringList& missing) {
    return missing.isEmpty()
               ? QString()
               : MissingRightsRefusal(partition.config.DBUserName(), database, missing);
}

// The first of `partitions` on the server of `partition`: its connection
// takes the read locks on that server (see TRunGuard::LockTables).
const TPartition& FirstOnServer(const QList<TPartition>& partitions, const TRunGuard& guard,
                                const TPartition& partition) {
    const QString identity = guard.ServerOf(partition.folder).identity;
    for (const TPartition& candidate : partitions) {
        if (guard.ServerOf(candidate.folder).identity == identity) {
            return candidate;
        }
    }
    return partition;
}

// The rights on a sub-partition's database on another server than the main
// partition's: its login reads its tables, and the login of the first
// partition on that server locks them.
QString CheckReadRights(TRunGuard& guard, const QList<TPartition>& partitions,
                        const TPartition& sub) {
    const TPartitionTables names = PartitionTables(sub.config);
    QStringList tables;
    for (const QString& table : {names.players, names.guilds, QStringLiteral("account")}) {
        tables << QualifiedTableName(names.database, table);
    }
    const auto check = [&](const TPartition& login, const QStringList& rights) {
        TManagerDatabase db(guard.ConnectionOf(login.folder));
        return Refusal(login, names.database, MissingReadRights(db, tables, rights));
    };
    const TPartition& locker = FirstOnServer(partitions, guard, sub);
    QString refusal = check(locker, kReadRights);
    if (refusal.isEmpty() && locker.folder != sub.folder) {
        refusal = check(sub, {kSelect});
    }
    return refusal;
}

}  // namespace

const QStringList& RestoreRights() {
    // The shared tables' refreshed copies are made, filled, their next
    // AUTO_INCREMENT set, and swapped in with the live tables locked.
    static const QStringList rights{kSelect, kInsert, kCreate, kDrop, kAlter, kLockTables};
    return rights;
}

QString CheckRights(TRunGuard& guard, const TPartition& partition, const QString& database,
                    const QStringList& rights) {
    TManagerDatabase db(guard.ConnectionOf(partition.folder));
    return Refusal(partition, database, MissingRights(db, database, rights));
}

bool IsPartitionFolder(const QString& folder) {
    return QFileInfo::exists(config::PartitionConfigFileName(PartitionFolder(folder)));
}

QString CheckMainPartition(const QString& mainFolder) {
    const QString mainPath = config::PartitionConfigFileName(mainFolder);
    if (!QFileInfo::exists(mainPath)) {
        return QStringLiteral("主分区配置文件不存在:") + mainPath;
    }
    if (ReadPartitionConfig(mainFolder).ServerID() == 0) {
        return QStringLiteral("主分区:%1 ,服务器ID为 0。").arg(mainPath);
    }
    return QString();
}

bool PassFirstGates(TMergeFrontEnd& frontEnd, const std::function<QString()>& checkParameters,
                    const QList<TPartition>& partitions, TRunGuard& guard,
                    const std::function<QString()>& checkConnected) {
    AddLog(QStringLiteral("开始检查参数设置..."));
    const QString problem = checkParameters();
    if (!problem.isEmpty()) {
        frontEnd.Message(problem, kErrorCaption, TMessageIcon::Error);
        return false;
    }
    AddLog(QStringLiteral("参数设置检查通过,开始测试数据库链接有效性..."));
    if (!guard.Connect(partitions)) {
        AddLog(QStringLiteral("数据连接测试失败..."));
        return false;
    }
    AddLog(QStringLiteral("数据连接测试通过..."));
    QString refusal = checkConnected();
    if (refusal.isEmpty()) {
        refusal = guard.Lock();
    }
    if (refusal.isEmpty()) {
        AddLog(QStringLiteral("检查数据库连接..."));
        refusal = guard.OtherSessions();
    }
    if (!refusal.isEmpty()) {
        frontEnd.Message(refusal, kErrorCaption, TMessageIcon::Error);
        AddLog(refusal);
        return false;
    }
    AddLog(QStringLiteral("没有其他连接"));
    return true;
}

QString CheckParameters(const TRunRequest& request, QList<TPartition>& partitions) {
    const QStringList& subFolders = request.subFolders;
    const QSet<QString> subSet(subFolders.begin(), subFolders.end());
    if (subSet.size() != subFolders.size()) {
        return QStringLiteral("子分区存在相同的路径配置,请检查");
    }
    if (subSet.contains(request.mainFolder)) {
        return QStringLiteral("子分区和主分区存在相同的路径配置,请检查");
    }
    const QString mainProblem = CheckMainPartition(request.mainFolder);
    if (!mainProblem.isEmpty()) {
        return mainProblem;
    }
    QList<TPartition> read{ReadPartition(request.mainFolder)};
    const int mainId = read.front().config.ServerID();
    QSet<int> seenIds;
    for (const QString& folder : subFolders) {  // all distinct by now
        const QString path = config::PartitionConfigFileName(folder);
        if (!QFileInfo::exists(path)) {
            return QStringLiteral("没有找到配置文件:") + path;
        }
        read.append(ReadPartition(folder));
        const int id = read.back().config.ServerID();
        if (id == 0) {
            return QStringLiteral("子分区:%1 ,服务器ID为 0。").arg(path);
        }
        if (id == mainId) {
            return QStringLiteral("子分区:%1 与 主分区服务器ID 冲突。").arg(path);
        }
        if (seenIds.contains(id)) {
            return QStringLiteral("重复的服务器ID:") + QString::number(id);
        }
        seenIds.insert(id);
    }
    partitions = read;
    return QString();
}

bool OnOtherServer(const TRunGuard& guard, const TPartition& main, const TPartition& partition) {
    return guard.ServerOf(partition.folder).identity != guard.ServerOf(main.folder).identity;
}

QString CheckPlacement(const QList<TPartitionOnServer>& partitions, bool migrateSubs) {
    const TPartitionOnServer& main = partitions.front();
    for (const TPartitionOnServer& sub : partitions.mid(1)) {
        if (!migrateSubs && sub.server.identity != main.server.identity) {
            return QStringLiteral(
                       "分区:%1 与 "
                       "主分区的数据库配置不一致,请首先将数据库内容迁移到同一个数据库中。")
                .arg(sub.path);
        }
    }
    // Table names hold the server id as an unsigned 16-bit number: two
    // partitions in one database of one server whose ids agree there would
    // share their tables. The message names the later partition.
    for (qsizetype later = 1; later < partitions.size(); ++later) {
        const TPartitionOnServer& b = partitions[later];
        for (qsizetype earlier = 0; earlier < later; ++earlier) {
            const TPartitionOnServer& a = partitions[earlier];
            if (static_cast<quint16>(a.config.ServerID()) ==
                    static_cast<quint16>(b.config.ServerID()) &&
                a.server.identity == b.server.identity &&
                ServerName(a.config.DBDataBase(), b.server.ignoreCase) ==
                    ServerName(b.config.DBDataBase(), b.server.ignoreCase)) {
                return QStringLiteral("子分区:%1 与服务器ID %2 使用相同的数据表,请检查。")
                    .arg(b.path, QString::number(a.config.ServerID()));
            }
        }
    }
    return QString();
}

QString CheckServers(const QList<TPartition>& partitions, const TRunGuard& guard,
                     bool migrateSubs) {
    QList<TPartitionOnServer> placed;
    for (const TPartition& partition : partitions) {
        placed.append({partition.path, partition.config, guard.ServerOf(partition.folder)});
    }
    return CheckPlacement(placed, migrateSubs);
}

QString CheckRunRights(const QList<TPartition>& partitions, TRunGuard& guard) {
    const TPartition& main = partitions.front();
    const QString mainDB = main.config.DBDataBase();
    const bool ignoreCase = guard.ServerOf(main.folder).ignoreCase;
    QString refusal = CheckRights(guard, main, mainDB, kMainRights);
    for (qsizetype i = 1; i < partitions.size() && refusal.isEmpty(); ++i) {
        const TPartition& sub = partitions[i];
        const QString subDB = sub.config.DBDataBase();
        if (OnOtherServer(guard, main, sub)) {
            refusal = CheckReadRights(guard, partitions, sub);
            if (refusal.isEmpty()) {
                refusal = CheckRights(guard, main, StagingDatabase(mainDB, sub.config.ServerID()),
                                      kStagingRights);
            }
        } else if (ServerName(subDB, ignoreCase) != ServerName(mainDB, ignoreCase)) {
            // Every statement of the merge runs as the main partition's login.
            refusal = CheckRights(guard, main, subDB, kSubRights);
        }
    }
    return refusal;
}

void CheckAlreadyMerged(const QList<TPartition>& partitions) {
    const config::TCustomDBSrvConfigure& main = partitions.front().config;
    const auto engine = OpenEngine(main);
    TManagerDatabase db(engine->DBManager());
    // Without its row the merge could not note the merged servers, and the
    // same sub-partitions could be merged again.
    bool hasRow = false;
    QString merged;
    db.ForEachRow(QStringLiteral("select mergedServers from %1 where serverId=%2")
                      .arg(engine->ServerTableName(), QString::number(main.ServerID())),
                  {QStringLiteral("mergedServers")}, [&](const QStringList& row) {
                      hasRow = true;
                      merged = row[0];
                  });
    if (!hasRow) {
        Raise(QStringLiteral("主分区 servers 表中没有服务器ID %1 的记录,无法记录合区信息。")
                  .arg(main.ServerID()));
    }
    if (merged.isEmpty()) {
        return;
    }
    const QSet<int> mergedIds = ParseMergedServers(merged);
    for (const TPartition& sub : partitions.mid(1)) {
        const int id = sub.config.ServerID();
        if (mergedIds.contains(id)) {
            Raise(QStringLiteral("主分区 servers.mergedServers 显示已经合并过[%1]区数据了, "
                                 "禁止重复合区。")
                      .arg(id));
        }
    }
}

QString CheckStagingDatabases(const QList<TPartition>& partitions, const TRunGuard& guard) {
    const TPartition& main = partitions.front();
    const auto mainEngine = OpenEngine(main.config);
    TManagerDatabase db(mainEngine->DBManager());
    for (const TPartition& sub : partitions.mid(1)) {
        if (!OnOtherServer(guard, main, sub)) {
            continue;
        }
        const QString refusal =
            CheckStagingDatabase(db, main.config.DBDataBase(), sub.config, *OpenEngine(sub.config));
        if (!refusal.isEmpty()) {
            return refusal;
        }
    }
    return QString();
}

QString CheckLayouts(const QList<TPartition>& partitions, const TRunGuard& guard,
                     const QString& mergeRenameScript) {
    AddLog(QStringLiteral("检查数据表结构..."));
    const TPartition& main = partitions.front();
    const auto mainEngine = OpenEngine(main.config);
    TManagerDatabase db(mainEngine->DBManager());
    const bool ignoreCase = NamesIgnoreCase(db);
    const QString mainDB = main.config.DBDataBase();
    // A table of a sub-partition against the main partition's of its kind.
    struct TPair {
        QString path;
        QString subTable;
        QString mainTable;
        TColumnDifference difference;
    };
    QList<TPair> pairs;
    if (ServerTableNames(db, ignoreCase).contains(ServerName(kMergeRenameTable, ignoreCase))) {
        // The rename log takes the script's columns; any more it has do no harm.
        TColumnDifference difference =
            CompareColumns(db, ScriptColumnNames(mergeRenameScript),
                           ColumnNames(db, BackQuoted(kMergeRenameTable)));
        difference.lacking.clear();
        pairs.append(
            {main.path, QStringLiteral("CREATE_MERGE_RENAME"), kMergeRenameTable, difference});
    }
    const QString account = QStringLiteral("account");
    for (const TPartition& sub : partitions.mid(1)) {
        // The sub-partition's columns as its own server gives them.
        const auto subEngine = OpenEngine(sub.config);
        TManagerDatabase subDb(subEngine->DBManager());
        const QString subDB = sub.config.DBDataBase();
        const auto compare = [&](const QString& subTable, const QString& mainTable) {
            pairs.append(
                {sub.path, subTable, mainTable,
                 CompareColumns(db, ColumnNames(subDb, QualifiedTableName(subDB, subTable)),
                                ColumnNames(db, QualifiedTableName(mainDB, mainTable)))});
        };
        compare(subEngine->PlayerTableName(), mainEngine->PlayerTableName());
        compare(subEngine->GuildTableName(), mainEngine->GuildTableName());
        if (OnOtherServer(guard, main, sub) ||
            ServerName(subDB, ignoreCase) != ServerName(mainDB, ignoreCase)) {
            compare(account, account);
        }
    }
    for (const TPair& pair : pairs) {
        const QString difference = pair.difference.Text();
        if (!difference.isEmpty()) {
            return LayoutRefusal(pair.path, pair.subTable, pair.mainTable, difference);
        }
    }
    AddLog(QStringLiteral("数据表结构检查通过"));
    return QString();
}

}  // namespace olvek::merge
