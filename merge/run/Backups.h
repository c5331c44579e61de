#pragma once

#include "gamedb/VarnEngine.DB.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace olvek::merge {

// A merge keeps the main partition's tables as they were before its swap:
// each of SwappedTables is renamed to BackupName(table, suffix). The suffix
// is the day, "yyyy_mm_dd", or, when a backup name of that day is taken, the
// day and the first free number from 2, "yyyy_mm_dd_2".

// The main-partition tables a merge replaces and a restore brings back.
struct TSwappedTables {
    QString players;
    QString guilds;
    QString renames;
    QString servers;
    // All four, in the order the swap names them.
    QStringList All() const { return {players, guilds, renames, servers}; }
};
TSwappedTables SwappedTables(const gamedb::TVarnDBEngine& engine);

// "<table>_bak_<suffix>"
QString BackupName(const QString& table, const QString& suffix);

// True for a text of a suffix's shape: "yyyy_mm_dd" or "yyyy_mm_dd_N" in
// ASCII digits. Only such a text ever becomes part of a table name.
bool IsBackupSuffix(const QString& text);

// The suffix of a merge on `day`: the first under which no backup name of
// `tables` is in `existing` (names as ServerName gives them).
QString FreeBackupSuffix(const QSet<QString>& existing, const QStringList& tables, const QDate& day,
                         bool ignoreCase);

}  // namespace olvek::merge
