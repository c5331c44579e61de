/*
 * Names table backups as the table name, then _bak_, then a day-based suffix, and picks the first
 * suffix that no table already uses. ListBackups reads the main database's table names once and
 * gathers every valid suffix under the four swapped tables. It sorts them oldest first, then
 * queries each backup's tables for row counts and recorded merged servers.
 */
#include "merge/Backups.h"

#include "merge/Gates.h"
#include "merge/ManagerDatabase.h"
#include "merge/Partition.h"
#include "merge/RenameLog.h"
#include "merge/ServerNames.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace olvek::merge {

namespace {

const QString kBackupMark = QStringLiteral("_bak_");

// Orders suffixes by day, then by number; the day's first has none.
bool OlderSuffix(const QString& a, const QString& b) {
    // Example: D sorts before D_2, and D_9 before D_10, because the part after the day compares as
    // a number, not as text.
    const auto number = [](const QString& suffix) {
        return suffix.size() > 10 ? suffix.mid(11).toLongLong() : 1;
    };
    // The yyyy_MM_dd day is zero-padded, so comparing its first ten characters as text orders the
    // days correctly.
    const int days = QStringView(a).left(10).compare(QStringView(b).left(10));
    return days != 0 ? days < 0 : number(a) < number(b);
}

}  // namespace

TSwappedTables SwappedTables(const gamedb::TVarnDBEngine& engine) {
    return {engine.PlayerTableName(), engine.GuildTableName(), kMergeRenameTable,
            engine.ServerTableName()};
}

QString BackupName(const QString& table, const QString& suffix) {
    return table + kBackupMark + suffix;
}

bool IsBackupSuffix(const QString& text) {
    // The anchors require the whole text to match: a day, optionally followed by an underscore and
    // a number.
    static const QRegularExpression kShape(
        QStringLiteral("\\A[0-9]{4}_[0-9]{2}_[0-9]{2}(_[0-9]+)?\\z"));
    return kShape.match(text).hasMatch();
}

QString FreeBackupSuffix(const QSet<QString>& existing, const QStringList& tables, const QDate& day,
                         bool ignoreCase) {
    const QString first = day.toString(QStringLiteral("yyyy_MM_dd"));
    // Tries the day, then day_2, day_3 and so on. The set of names is finite, so some n is free
    // for every table and the loop ends.
    for (int n = 1;; ++n) {
        const QString suffix = n == 1 ? first : first + QLatin1Char('_') + QString::number(n);
        const bool free = std::none_of(tables.begin(), tables.end(), [&](const QString& table) {
            return existing.contains(ServerName(BackupName(table, suffix), ignoreCase));
        });
        if (free) {
            return suffix;
        }
    }
}

QList<TBackup> ListBackups(const QString& mainFolder) {
    const QString problem = CheckMainPartition(mainFolder);
    if (!problem.isEmpty()) {
        throw std::runtime_error(problem.toStdString());
    }
    const config::TCustomDBSrvConfigure main = ReadPartitionConfig(mainFolder);
    const auto engine = OpenEngine(main);
    TManagerDatabase db(engine->DBManager());
    const bool ignoreCase = NamesIgnoreCase(db);
    const QSet<QString> existing = ServerTableNames(db, ignoreCase);
    const TSwappedTables swapped = SwappedTables(*engine);

    // Every suffix that some swapped table has a backup under.
    QStringList suffixes;
    for (const QString& table : swapped.All()) {
        // The backup name with an empty suffix is the prefix every backup of this table starts
        // with, normalized the same way as the listed names.
        const QString mark = ServerName(BackupName(table, QString()), ignoreCase);
        for (const QString& name : existing) {
            if (!name.startsWith(mark)) {
                continue;
            }
            const QString suffix = name.mid(mark.size());
            // Names whose remainder fails the suffix shape are skipped. Each suffix is kept once
            // across all tables.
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
        // Every swapped table lands in either tables or missing, so a backup holding only some of
        // them is still listed.
        for (const QString& table : swapped.All()) {
            const bool present =
                existing.contains(ServerName(BackupName(table, suffix), ignoreCase));
            (present ? backup.tables : backup.missing) << table;
        }
        const auto has = [&backup](const QString& table) { return backup.tables.contains(table); };
        // Counts and mergedServers are read only from tables that exist; otherwise they keep
        // TBackup's values.
        if (has(swapped.players)) {
            backup.characters = db.CountRows(BackQuoted(BackupName(swapped.players, suffix)));
        }
        if (has(swapped.guilds)) {
            backup.guilds = db.CountRows(BackQuoted(BackupName(swapped.guilds, suffix)));
        }
        if (has(swapped.servers)) {
            // Taken from the backup servers table's row for the main partition's server id.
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

// Returns six display columns. An empty table list, a negative count or an absent mergedServers
// shows as -.
QStringList BackupFacts(const TBackup& backup, const QString& listSeparator) {
    const QString none = QStringLiteral("-");
    const auto names = [&](const QStringList& tables) {
        return tables.isEmpty() ? none : tables.join(listSeparator);
    };
    const auto count = [&](qint64 rows) { return rows < 0 ? none : QString::number(rows); };
    return {backup.suffix,         names(backup.tables),
            names(backup.missing), count(backup.characters),
            count(backup.guilds),  backup.mergedServers.value_or(none)};
}

}  // namespace olvek::merge
