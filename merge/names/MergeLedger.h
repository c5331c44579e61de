#pragma once

#include "merge/names/NameKeys.h"
#include "merge/names/RenameRules.h"
#include "merge/record/MergeReport.h"
#include "merge/record/RenameLog.h"
#include "merge/record/RunProgress.h"
#include "merge/sql/MergeDatabase.h"

#include <QHash>
#include <QList>
#include <QString>

namespace olvek::merge {

// A name column of the work tables and the key column that tells its rows apart.
struct TNameColumn {
    TRenameType type;
    QString name;  // sChrName, name
    QString id;    // playerId, guildId
};
const TNameColumn& ChrNameColumn();
const TNameColumn& GuildNameColumn();

// The character or guild names one run gave, each with the rows it was given
// to. Two names given in one run that the server holds equal are a conflict.
class TGivenNames {
public:
    void Add(const TNameKey& key, const QString& name, const QList<qint64>& ids);

    // Keys of every name given so far: they are taken for the rest of the run.
    const TNameKeySet& Keys() const { return keys_; }
    // The first name given twice, or empty.
    const QString& Conflict() const { return conflict_; }

    struct TGiven {
        QString name;
        QList<qint64> ids;
    };
    const QHash<TNameKey, TGiven>& Names() const { return names_; }

private:
    TNameKeySet keys_;
    QHash<TNameKey, TGiven> names_;
    QString conflict_;
};

// The keys of the names a main partition's work table holds: read from it
// once, then extended with the names of every sub-partition's rows appended.
struct TWorkNames {
    bool read = false;
    TNameKeySet keys;
};

// The account renames one run decided for one sub-partition account table.
struct TAccountTable {
    QString table;                     // qualified name
    QHash<QString, TNewName> renames;  // old name -> new name
};

// What one merge run has done so far, kept as it goes: the rows it copied,
// the names it gave and the account names each account table brings. The
// check before the swap reads it.
struct TMergeLedger {
    qint64 characters = 0;  // rows the copies wrote into the work tables
    qint64 guilds = 0;
    qint64 mainCharactersBefore = 0;  // rows of the live tables
    qint64 mainGuildsBefore = 0;
    // What each sub-partition brought, in merge order.
    struct TSubCounts {
        int serverId = 0;
        qint64 copied = 0;   // characters
        qint64 leftOut = 0;  // characters the delete options named
    };
    QList<TSubCounts> subs;
    // Every rename-log row the run wrote, in order.
    QList<TRenameRecord> renames;
    // The sub-partitions' work tables this run made.
    QStringList subWorkTables;
    // The staging databases this run made for sub-partitions on other servers.
    QStringList stagingDatabases;
    TGivenNames chrNames;
    TGivenNames guildNames;
    TWorkNames chrWorkNames;
    TWorkNames guildWorkNames;
    // Account tables by database (as the server tells databases apart).
    QHash<QString, TAccountTable> accountTables;
    // The account names the sub-partitions' own account tables bring into
    // the main partition (new names included), by key, with the database
    // each came from.
    QHash<TNameKey, QString> accountsBrought;
    // How far the run has come: the driver and the merges end its steps here.
    TRunProgress progress;
};

// What the run did, as its report and the window's results show it. A run
// that changed nothing has the main partition after as it was before.
TMergeSummary SummarizeMerge(const TMergeLedger& ledger, int mainServerId, bool mainChanged);

// A work table and the rows it must hold: those of each table its rows were
// copied from that the copy's condition (empty: every row) takes, counted on
// a connection to that table's server.
struct TWorkTableRows {
    struct TSource {
        TMergeDatabase* db;
        QString table;  // qualified
        QString condition;
    };
    QString table;  // qualified
    QList<TSource> sources;
};

// The check before the swap: each work table holds as many rows as its
// sources, counted in them anew (not as the copies reported them), no name
// given in this run is also held by a row it was not given to, and no new
// account name is an account of the main or the sub account table.
// Returns what failed, naming the first offending names; empty when all
// passed.
QString CheckMergeResult(TMergeDatabase& db, const TMergeLedger& ledger,
                         const TWorkTableRows& characters, const TWorkTableRows& guilds,
                         const QString& mainAccountTable);

}  // namespace olvek::merge
