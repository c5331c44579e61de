/*
 * Copies a sub-partition's character, guild and account tables from the sub-partition's own server
 * into a staging database on the main partition's server. StagingDatabase names that database, and
 * StagingTables lists everything a run may leave in it. CheckStagingDatabase uses that list to
 * refuse a leftover database that holds anything else. MigrateSub drops and recreates the database
 * and builds each staging table from the sub-partition's own definition, with its plain keys
 * dropped. It then hands the three copies to CopyAcross and restores each table's keys in that
 * table's done event; DropStagingDatabase removes the database afterwards.
 */
#include "merge/migrate/SubMigration.h"

#include "merge/migrate/CrossServerCopy.h"
#include "merge/record/RunLog.h"
#include "merge/sql/DeferredKeys.h"
#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/Partition.h"
#include "merge/sql/Quoting.h"
#include "merge/sql/ServerNames.h"

#include <QElapsedTimer>
#include <QSet>

namespace olvek::merge {

namespace {

// Rows migrated so far are logged at most this often for a large table.
constexpr qint64 kProgressMs = 2000;

// The engine gives the names of the player and guild tables, but the account table has this one
// name for every sub-partition.
const QString kAccountTable = QStringLiteral("account");

// Makes `table` of the staging database with the definition the
// sub-partition's server gives for it, without its plain keys: they are
// built once, after its rows.
TDeferredKeys MakeStagingTable(TMergeDatabase& main, TManagerDatabase& sub,
                               const QString& subDatabase, const QString& staging,
                               const QString& table) {
    const QString source = QualifiedTableName(subDatabase, table);
    const QString target = QualifiedTableName(staging, table);
    // The server's own CREATE TABLE text names the table unqualified, so everything after that
    // head can be reused to give the staging copy the same columns, character sets, collations and
    // keys.
    const QString definition = sub.SelectFirstText(QStringLiteral("SHOW CREATE TABLE ") + source,
                                                   QStringLiteral("Create Table"));
    const QString head = QStringLiteral("CREATE TABLE ") + BackQuoted(table);
    // The rest can be spliced after the staging name only when the definition begins with exactly
    // this head; any other text raises instead of creating a table from a cut it cannot trust.
    if (!definition.startsWith(head)) {
        throw std::runtime_error(
            QStringLiteral("无法读取数据表 %1 的定义").arg(source).toStdString());
    }
    // The head "CREATE TABLE `account`", for example, is cut off, and the qualified staging name
    // takes its place in front of the unchanged remainder.
    main.ExecSQL(QStringLiteral("CREATE TABLE ") + target + definition.mid(head.size()));
    // The plain keys are read from the new table and dropped before any row arrives; the done
    // event adds them back once that table's rows are all written.
    const TDeferredKeys keys = TDeferredKeys::Of(main, target);
    keys.Drop(main, target);
    return keys;
}

}  // namespace

// Main database "game" and server 7, for example, give "game_migrate_7".
QString StagingDatabase(const QString& mainDatabase, int subServerId) {
    return QStringLiteral("%1_migrate_%2").arg(mainDatabase).arg(subServerId);
}

// MigrateSub does not make the _temp tables; they are listed so that the staging check accepts the
// merge's work tables left beside the copies.
QStringList StagingTables(const gamedb::TVarnDBEngine& subEngine) {
    const QString players = subEngine.PlayerTableName();
    const QString guilds = subEngine.GuildTableName();
    return {players, guilds, kAccountTable, players + QStringLiteral("_temp"),
            guilds + QStringLiteral("_temp")};
}

QString CheckStagingDatabase(TMergeDatabase& main, const QString& mainDatabase,
                             const config::TCustomDBSrvConfigure& sub,
                             const gamedb::TVarnDBEngine& subEngine) {
    const QString staging = StagingDatabase(mainDatabase, sub.ServerID());
    // Names are compared the way the main server compares them, so when names ignore case a
    // leftover "Account" still counts as one of the run's own tables.
    const bool ignoreCase = NamesIgnoreCase(main);
    QSet<QString> own;
    for (const QString& table : StagingTables(subEngine)) {
        own.insert(ServerName(table, ignoreCase));
    }
    // The schema name goes in as a quoted literal because it is compared as a value against
    // TABLE_SCHEMA, ROUTINE_SCHEMA and EVENT_SCHEMA.
    const QString schema = QuoteName(staging);
    QStringList foreign;
    for (const QString& table : main.SelectTexts(
             QStringLiteral("SELECT TABLE_NAME AS n FROM information_schema.TABLES WHERE "
                            "TABLE_SCHEMA = %1")
                 .arg(schema),
             QStringLiteral("n"))) {
        if (!own.contains(ServerName(table, ignoreCase))) {
            foreign << table;
        }
    }
    // Routines and events count as foreign whatever their names, because a run makes none of them;
    // views appear in TABLES and are judged by name, like tables.
    foreign << main.SelectTexts(
        QStringLiteral("SELECT ROUTINE_NAME AS n FROM information_schema.ROUTINES WHERE "
                       "ROUTINE_SCHEMA = %1 UNION ALL SELECT EVENT_NAME FROM "
                       "information_schema.EVENTS WHERE EVENT_SCHEMA = %1")
            .arg(schema),
        QStringLiteral("n"));
    // A staging database that does not exist yields no rows, so it passes as well.
    if (foreign.isEmpty()) {
        return QString();
    }
    return QStringLiteral("迁移用数据库 %1 已存在且含有其他数据表,请检查。").arg(staging);
}

qint64 MigrateSub(TMergeDatabase& main, const QString& mainDatabase,
                  const config::TCustomDBSrvConfigure& sub, const gamedb::TVarnDBEngine& subEngine,
                  const QString& keepCondition,
                  const std::function<void(const QString& table)>& copied) {
    const int S = sub.ServerID();
    const QString staging = StagingDatabase(mainDatabase, S);
    AddLog(QStringLiteral("开始迁移子分区 [%1] 数据: %2 -> %3")
               .arg(QString::number(S), DatabaseKey(sub), staging));
    // One left by a killed run holds nothing but this feature's tables (the
    // run's checks saw to that): it is made anew.
    main.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS ") + BackQuoted(staging));
    main.ExecSQL(QStringLiteral("CREATE DATABASE ") + BackQuoted(staging));

    // This connection to the sub-partition's server only reads: the table definitions and the
    // count of the sub-partition's own characters.
    TManagerDatabase subDb(subEngine.DBManager());
    const QString subDatabase = sub.DBDataBase();
    const QString players = subEngine.PlayerTableName();
    // The order matters: jobs[i], keys[i] and tables[i] line up, and the player table must come
    // first because jobs[0] carries the condition and rows[0] gives the result.
    const QStringList tables{players, subEngine.GuildTableName(), kAccountTable};
    // Only the sub-partition's own characters are copied, for example with "serverId = 7"; guild
    // and account rows are copied whole.
    const QString own = QStringLiteral("serverId = %1").arg(S);
    QList<TCopyJob> jobs;
    QList<TDeferredKeys> keys;
    for (const QString& table : tables) {
        keys << MakeStagingTable(main, subDb, subDatabase, staging, table);
        jobs.append({QualifiedTableName(subDatabase, table), QualifiedTableName(staging, table),
                     QString()});
    }
    // With keepCondition "`nLevel` >= 10", for example, the player job reads "serverId = 7 AND
    // `nLevel` >= 10".
    jobs[0].condition =
        keepCondition.isEmpty() ? own : own + QStringLiteral(" AND ") + keepCondition;
    // Counted apart from the copy: a character written meanwhile fails the
    // run's check before the swap anyway.
    const qint64 ownCharacters =
        keepCondition.isEmpty()
            ? 0
            : subDb
                  .SelectFirstText(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE %2")
                                       .arg(jobs[0].source, own),
                                   QStringLiteral("n"))
                  .toLongLong();

    QElapsedTimer sinceLogged;
    sinceLogged.start();
    TCopyEvents events;
    // This runs on the writing thread after each statement. One timer is shared by all jobs, so
    // the log shows a line at most every kProgressMs, however many tables there are.
    events.progress = [&](int job, qint64 rows) {
        if (sinceLogged.elapsed() >= kProgressMs) {
            AddLog(QStringLiteral("迁移数据表 %1: 已迁移 %2 行...").arg(tables[job]).arg(rows));
            sinceLogged.restart();
        }
    };
    // Keys go back on a staging table only once all its rows are in, and before `copied` is told,
    // so a table reported as copied already has its keys.
    events.done = [&](int job, qint64 rows) {
        keys[job].Add(main, jobs[job].target);
        AddLog(QStringLiteral("迁移数据表 %1: %2 行").arg(tables[job]).arg(rows));
        copied(tables[job]);
    };
    const QList<qint64> rows =
        CopyAcross([&sub] { return ConnectPartition(sub); }, main, jobs, events);
    AddLog(QStringLiteral("迁移完成"));
    // For example, 500 own characters of which 380 met keepCondition and were copied give 120 left
    // out; with no condition the result is always 0.
    return keepCondition.isEmpty() ? 0 : ownCharacters - rows[0];
}

void DropStagingDatabase(TMergeDatabase& main, const QString& staging) {
    // IF EXISTS lets this be called after a failure that came before the database was made, or
    // called a second time.
    main.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS ") + BackQuoted(staging));
}

}  // namespace olvek::merge
