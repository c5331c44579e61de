/*
 * Lists the backups a merge left in the main partition's database by matching server table names
 * against the backup names of the four swapped tables. It finds each distinct suffix, sorts the
 * suffixes oldest first, then reports for each suffix which tables have a backup, their row counts
 * and the main server's mergedServers. BackupFacts turns one such entry into display texts.
 */
#include "merge/restore/BackupList.h"

#include "merge/run/Backups.h"
#include "merge/run/Gates.h"
#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/Partition.h"
#include "merge/sql/PartitionTls.h"
#include "merge/sql/Quoting.h"
#include "merge/sql/ServerNames.h"

#include <algorithm>
#include <stdexcept>

namespace olvek::merge {

namespace {

// Orders suffixes by day, then by number; the day's first has none.
bool OlderSuffix(const QString& a, const QString& b) {
    // The number follows the ten-character day and its underscore; a bare day counts as 1, so it
    // sorts before "_2".
    const auto number = [](const QString& suffix) {
        return suffix.size() > 10 ? suffix.mid(11).toLongLong() : 1;
    };
    // Numbers compare as integers, so "_2" sorts before "_10", which plain text order would
    // reverse.
    const int days = QStringView(a).left(10).compare(QStringView(b).left(10));
    return days != 0 ? days < 0 : number(a) < number(b);
}

}  // namespace

QList<TBackup> ListBackups(const QString& mainFolder, const db::TTlsSettings& tls) {
    const QString problem = CheckMainPartition(mainFolder);
    if (!problem.isEmpty()) {
        throw std::runtime_error(problem.toStdString());
    }
    const config::TCustomDBSrvConfigure main = ReadPartitionConfig(mainFolder);
    const TPartitionTls scope(tls);
    // The engine is needed only to name the swapped tables; the queries go through its manager.
    const auto engine = OpenEngine(main);
    TManagerDatabase db(engine->DBManager());
    const bool ignoreCase = NamesIgnoreCase(db);
    const QSet<QString> existing = ServerTableNames(db, ignoreCase);
    const TSwappedTables swapped = SwappedTables(*engine);

    // Every suffix that some swapped table has a backup under.
    QStringList suffixes;
    for (const QString& table : swapped.All()) {
        // An empty suffix gives the "<table>_bak_" prefix, folded like the server's names so that
        // the startsWith test matches them.
        const QString mark = ServerName(BackupName(table, QString()), ignoreCase);
        for (const QString& name : existing) {
            if (!name.startsWith(mark)) {
                continue;
            }
            const QString suffix = name.mid(mark.size());
            // The shape test drops names that only share the prefix, such as a backup renamed with
            // an "_undo_" tail. The contains check keeps a suffix found under several tables once.
            if (IsBackupSuffix(suffix) && !suffixes.contains(suffix)) {
                suffixes << suffix;
            }
        }
    }
    std::sort(suffixes.begin(), suffixes.end(), OlderSuffix);

    QList<TBackup> backups;
    for (const QString& suffix : suffixes) {
        TBackup backup;
        backup.suffix = suffix;
        for (const QString& table : swapped.All()) {
            // A suffix may lack some tables' backups; those go to missing.
            const bool present =
                existing.contains(ServerName(BackupName(table, suffix), ignoreCase));
            (present ? backup.tables : backup.missing) << table;
        }
        const auto has = [&backup](const QString& table) { return backup.tables.contains(table); };
        if (has(swapped.players)) {
            // Rows are counted only for a backup that is present, so an absent one keeps -1.
            backup.characters = db.CountRows(BackQuoted(BackupName(swapped.players, suffix)));
        }
        if (has(swapped.guilds)) {
            backup.guilds = db.CountRows(BackQuoted(BackupName(swapped.guilds, suffix)));
        }
        if (has(swapped.servers)) {
            // Only the main server's row is read; mergedServers stays unset without the servers'
            // backup.
            backup.mergedServers = db.SelectFirstText(
                QStringLiteral("SELECT mergedServers FROM %1 WHERE serverId = %2")
                    .arg(BackQuoted(BackupName(swapped.servers, suffix)),
                         QString::number(main.ServerID())),
                QStringLiteral("mergedServers"));
        }
        backups << backup;
    }
    return backups;
}

QStringList BackupFacts(const TBackup& backup, const QString& listSeparator) {
    const QString none = QStringLiteral("-");
    const auto names = [&](const QStringList& tables) {
        return tables.isEmpty() ? none : tables.join(listSeparator);
    };
    // The -1 of a missing backup shows as "-".
    const auto count = [&](qint64 rows) { return rows < 0 ? none : QString::number(rows); };
    return {backup.suffix,         names(backup.tables),
            names(backup.missing), count(backup.characters),
            count(backup.guilds),  backup.mergedServers.value_or(none)};
}

}  // namespace olvek::merge
