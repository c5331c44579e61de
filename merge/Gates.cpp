// The gates before a run: parameter checks, connection test and, before a
// merge, the already-merged guard.
#include "merge/Gates.h"

#include "db/uDBEngine.h"
#include "merge/LayoutCheck.h"
#include "merge/LoginRights.h"
#include "merge/ManagerDatabase.h"
#include "merge/MergeRun.h"
#include "merge/Partition.h"
#include "merge/RenameLog.h"
#include "merge/RunLog.h"
#include "merge/ServerNames.h"
#include "merge/migrate/SubMigration.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <stdexcept>

namespace olvek::merge {

namespace {

// Raises std::runtime_error carrying the message as a std::string; never returns.
[[noreturn]] void Raise(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// The server ids listed in servers.mergedServers: decimal numbers, each
// followed by a comma (blanks also separate). Junk or a repeated id raises.
QSet<int> ParseMergedServers(const QString& text) {
    // Example: "3, 5," gives {3, 5}, since the empty piece after the trailing comma is skipped.
    // "3,3" raises the duplicate error and "x" the unrecognized-id one.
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

// Privilege names shared by the rights lists below.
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
// Another database the main partition's login merges from: its tables read
// and locked, its work tables made beside them.
const QStringList kSubRights{kSelect, kInsert, kCreate, kDrop, kAlter, kLockTables};
// A staging database: made, filled and dropped.
const QStringList kStagingRights{kSelect, kInsert, kCreate, kDrop, kAlter};
// A sub-partition's database on its own server: only read.
const QStringList kReadRights{kSelect, kLockTables};

}  // namespace

// Restore needs DELETE, where a merge needs UPDATE and CREATE TEMPORARY TABLES. The list is built
// once, on the first call.
const QStringList& RestoreRights() {
    static const QStringList rights{kSelect, kInsert,    QStringLiteral("DELETE"), kCreate, kDrop,
                                    kAlter,  kLockTables};
    return rights;
}

// Checks the folder's connection for the given rights on the database. Returns empty when none are
// missing, else a refusal naming the login from that folder's own config.
QString CheckRights(TRunGuard& guard, const QString& folder, const QString& database,
                    const QStringList& rights) {
    TManagerDatabase db(guard.ConnectionOf(folder));
    const QStringList missing =
        MissingRights(db, database, rights, guard.ServerOf(folder).ignoreCase);
    if (missing.isEmpty()) {
        return QString();
    }
    return MissingRightsRefusal(ReadPartitionConfig(folder).DBUserName(), database, missing);
}

bool IsPartitionFolder(const QString& folder) {
    // A folder without a trailing / or native separator gets one before the config file name is
    // built from it.
    QString withSeparator = folder;
    if (!withSeparator.endsWith(QLatin1Char('/')) && !withSeparator.endsWith(QDir::separator())) {
        withSeparator += QDir::separator();
    }
    return QFileInfo::exists(config::PartitionConfigFileName(withSeparator));
}

QString CheckMainPartition(const QString& mainFolder) {
    // The file's existence is checked before the config is read, and a server id of 0 is refused.
    // An empty result means the main partition passed.
    const QString mainPath = config::PartitionConfigFileName(mainFolder);
    if (!QFileInfo::exists(mainPath)) {
        return QStringLiteral("主分区配置文件不存在:") + mainPath;
    }
    if (ReadPartitionConfig(mainFolder).ServerID() == 0) {
        return QStringLiteral("主分区:%1 ,服务器ID为 0。").arg(mainPath);
    }
    return QString();
}

// Runs the gates in order and stops at the first failure: parameters, connecting every folder, the
// caller's connected check, the lock, then other sessions. Returns true only when all pass.
bool PassFirstGates(TMergeFrontEnd& frontEnd, const std::function<QString()>& checkParameters,
                    const QStringList& folders, TRunGuard& guard,
                    const std::function<QString()>& checkConnected) {
    AddLog(QStringLiteral("开始检查参数设置..."));
    const QString problem = checkParameters();
    if (!problem.isEmpty()) {
        frontEnd.Message(problem, QStringLiteral("错误"), TMessageIcon::Error);
        return false;
    }
    AddLog(QStringLiteral("参数设置检查通过,开始测试数据库链接有效性..."));
    // A failed connection is only logged here; this function shows no message box for it.
    if (!guard.Connect(folders)) {
        AddLog(QStringLiteral("数据连接测试失败..."));
        return false;
    }
    AddLog(QStringLiteral("数据连接测试通过..."));
    QString refusal = checkConnected();
    // The lock is taken only after the connected check passes, and other sessions are checked only
    // while the lock is held.
    if (refusal.isEmpty()) {
        refusal = guard.Lock();
    }
    if (refusal.isEmpty()) {
        AddLog(QStringLiteral("检查数据库连接..."));
        refusal = guard.OtherSessions();
    }
    if (!refusal.isEmpty()) {
        frontEnd.Message(refusal, QStringLiteral("错误"), TMessageIcon::Error);
        AddLog(refusal);
        return false;
    }
    AddLog(QStringLiteral("没有其他连接"));
    return true;
}

QString TMergeRun::CheckParameters() const {
    // A set smaller than the list means a folder repeats. Subs A, B, A give a set of 2 against 3
    // entries.
    const QSet<QString> subSet(subFolders_.begin(), subFolders_.end());
    if (subSet.size() != subFolders_.size()) {
        return QStringLiteral("子分区存在相同的路径配置,请检查");
    }
    if (subSet.contains(mainFolder_)) {
        return QStringLiteral("子分区和主分区存在相同的路径配置,请检查");
    }
    // The main partition must pass before its config is read for the id comparisons below.
    const QString mainProblem = CheckMainPartition(mainFolder_);
    if (!mainProblem.isEmpty()) {
        return mainProblem;
    }
    const QString mainPath = config::PartitionConfigFileName(mainFolder_);
    const config::TCustomDBSrvConfigure main = ReadPartitionConfig(mainFolder_);
    QSet<int> seenIds;
    for (const QString& folder : subFolders_) {  // all distinct by now
        const QString path = config::PartitionConfigFileName(folder);
        if (!QFileInfo::exists(path)) {
            return QStringLiteral("没有找到配置文件:") + path;
        }
        const config::TCustomDBSrvConfigure sub = ReadPartitionConfig(folder);
        // Each sub needs its config present, an id other than 0, an id different from the main's,
        // and an id not seen before. The first failure is returned.
        if (sub.ServerID() == 0) {
            return QStringLiteral("子分区:%1 ,服务器ID为 0。").arg(path);
        }
        if (sub.ServerID() == main.ServerID()) {
            return QStringLiteral("子分区:%1 与 主分区服务器ID 冲突。").arg(path);
        }
        if (seenIds.contains(sub.ServerID())) {
            return QStringLiteral("重复的服务器ID:") + QString::number(sub.ServerID());
        }
        seenIds.insert(sub.ServerID());
    }
    return QString();
}

bool TMergeRun::OnOtherServer(const QString& folder) const {
    // True when the folder's database server identity differs from the main partition's.
    return guard_.ServerOf(folder).identity != guard_.ServerOf(mainFolder_).identity;
}

QString CheckPlacement(const QList<TPartitionOnServer>& partitions, bool migrateSubs) {
    // front() is the main partition, so the list must not be empty.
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
            // Example: ids 1 and 65537 both become 1 as quint16, so in one database of one server
            // both would use players_1. Database names fold by the later partition's case rule,
            // and the main partition is compared too.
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

QString TMergeRun::CheckServers() const {
    QList<TPartitionOnServer> partitions;
    // The main partition goes first, because CheckPlacement takes front() as the main.
    for (const QString& folder : QStringList{mainFolder_} + subFolders_) {
        partitions.append({config::PartitionConfigFileName(folder), ReadPartitionConfig(folder),
                           guard_.ServerOf(folder)});
    }
    return CheckPlacement(partitions, migrateSubs_);
}

QString TMergeRun::CheckRunRights() {
    const config::TCustomDBSrvConfigure main = ReadPartitionConfig(mainFolder_);
    // Database names compare under the main server's case rule.
    const bool ignoreCase = guard_.ServerOf(mainFolder_).ignoreCase;
    // The main login needs the full merge rights on its own database. Subs are checked only while
    // no refusal has been found.
    QString refusal = CheckRights(guard_, mainFolder_, main.DBDataBase(), kMainRights);
    for (qsizetype i = 0; i < subFolders_.size() && refusal.isEmpty(); ++i) {
        const QString& folder = subFolders_[i];
        const config::TCustomDBSrvConfigure sub = ReadPartitionConfig(folder);
        // A sub on another server is read with its own login, and the main login must be able to
        // build its staging database. A sub sharing the main database needs nothing beyond the
        // main check.
        if (OnOtherServer(folder)) {
            refusal = CheckRights(guard_, folder, sub.DBDataBase(), kReadRights);
            if (refusal.isEmpty()) {
                refusal =
                    CheckRights(guard_, mainFolder_,
                                StagingDatabase(main.DBDataBase(), sub.ServerID()), kStagingRights);
            }
        } else if (ServerName(sub.DBDataBase(), ignoreCase) !=
                   ServerName(main.DBDataBase(), ignoreCase)) {
            // Every statement of the merge runs as the main partition's login.
            refusal = CheckRights(guard_, mainFolder_, sub.DBDataBase(), kSubRights);
        }
    }
    return refusal;
}

// Raises rather than returning a refusal: when the main server's row is absent, or when any sub's
// id already appears in its mergedServers.
void TMergeRun::CheckAlreadyMerged() const {
    const config::TCustomDBSrvConfigure main = ReadPartitionConfig(mainFolder_);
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
                      // If several rows match, the last one read is the one checked.
                      merged = row[0];
                  });
    if (!hasRow) {
        Raise(QStringLiteral("主分区 servers 表中没有服务器ID %1 的记录,无法记录合区信息。")
                  .arg(main.ServerID()));
    }
    // An empty mergedServers leaves no id to match against.
    if (merged.isEmpty()) {
        return;
    }
    const QSet<int> mergedIds = ParseMergedServers(merged);
    for (const QString& folder : subFolders_) {
        const int id = ReadPartitionConfig(folder).ServerID();
        // Example: mergedServers "7," and a sub whose config has id 7 raise the repeat-merge
        // error.
        if (mergedIds.contains(id)) {
            Raise(QStringLiteral("主分区 servers.mergedServers 显示已经合并过[%1]区数据了, "
                                 "禁止重复合区。")
                      .arg(id));
        }
    }
}

}  // namespace olvek::merge

namespace olvek::merge {

QString TMergeRun::CheckStagingDatabases() const {
    // Without migration no staging database is used, so there is nothing to check.
    if (!migrateSubs_) {
        return QString();
    }
    const config::TCustomDBSrvConfigure main = ReadPartitionConfig(mainFolder_);
    const auto mainEngine = OpenEngine(main);
    TManagerDatabase db(mainEngine->DBManager());
    for (const QString& folder : subFolders_) {
        const config::TCustomDBSrvConfigure sub = ReadPartitionConfig(folder);
        // Only subs on another server are staged. Each opens its own engine for
        // CheckStagingDatabase, and the first refusal ends the loop.
        if (!OnOtherServer(folder)) {
            continue;
        }
        const QString refusal = CheckStagingDatabase(db, main.DBDataBase(), sub, *OpenEngine(sub));
        if (!refusal.isEmpty()) {
            return refusal;
        }
    }
    return QString();
}

QString TMergeRun::CheckLayouts() const {
    AddLog(QStringLiteral("检查数据表结构..."));
    const config::TCustomDBSrvConfigure main = ReadPartitionConfig(mainFolder_);
    const auto mainEngine = OpenEngine(main);
    TManagerDatabase db(mainEngine->DBManager());
    const bool ignoreCase = NamesIgnoreCase(db);
    const QString mainDB = main.DBDataBase();
    // A table of a sub-partition against the main partition's of its kind.
    struct TPair {
        QString path;
        QString subTable;
        QString mainTable;
        TColumnDifference difference;
    };
    QList<TPair> pairs;
    const QString mainPath = config::PartitionConfigFileName(mainFolder_);
    // The rename log is compared only if the main database already has it, and then against the
    // columns its creation script names.
    if (ServerTableNames(db, ignoreCase).contains(ServerName(kMergeRenameTable, ignoreCase))) {
        // The rename log takes the script's columns; any more it has do no harm.
        TColumnDifference difference =
            CompareColumns(db, ScriptColumnNames(mergeRenameScript_),
                           ColumnNames(db, BackQuoted(kMergeRenameTable)));
        difference.lacking.clear();
        pairs.append(
            {mainPath, QStringLiteral("CREATE_MERGE_RENAME"), kMergeRenameTable, difference});
    }
    const QString account = QStringLiteral("account");
    for (const QString& folder : subFolders_) {
        const config::TCustomDBSrvConfigure sub = ReadPartitionConfig(folder);
        // The sub-partition's columns as its own server gives them.
        const auto subEngine = OpenEngine(sub);
        TManagerDatabase subDb(subEngine->DBManager());
        const QString path = config::PartitionConfigFileName(folder);
        const QString subDB = sub.DBDataBase();
        const auto compare = [&](const QString& subTable, const QString& mainTable) {
            pairs.append(
                {path, subTable, mainTable,
                 CompareColumns(db, ColumnNames(subDb, QualifiedTableName(subDB, subTable)),
                                ColumnNames(db, QualifiedTableName(mainDB, mainTable)))});
        };
        compare(subEngine->PlayerTableName(), mainEngine->PlayerTableName());
        compare(subEngine->GuildTableName(), mainEngine->GuildTableName());
        // The account table is compared only when the sub uses another server or database;
        // otherwise both names denote the same table.
        if (OnOtherServer(folder) ||
            ServerName(subDB, ignoreCase) != ServerName(mainDB, ignoreCase)) {
            compare(account, account);
        }
    }
    // All pairs are gathered first. The first with a non-empty difference is refused, in the
    // order: rename log, then each sub's player, guild and account tables.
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
