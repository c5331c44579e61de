#pragma once

#include "merge/record/FrontEnd.h"
#include "merge/run/Backups.h"
#include "merge/run/MergeRun.h"
#include "merge/run/RunGuard.h"
#include "merge/run/RunRequest.h"
#include "merge/sql/Partition.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace olvek::merge {

// One restore run: the backups a merge made under `suffix` (as ListBackups
// gives it) become the main partition's live tables again. The gates of the
// main partition come first. The tables all partitions of the database share
// (the server rows, the rename log) go live as copies of their backups that
// take the other partitions' rows as they are now, made in chunks, each a
// transaction of its own. Then one RENAME TABLE moves every live table to
// "<table>_undo_yyyy_mm_dd_hhnnss" (the restore's time), the shared tables'
// backups to "<backup>_undo_…" as they were, and every other backup and each
// copy to the live name, so the server swaps all of them or none. Nothing is
// ever dropped but the copies of a run that failed: a missing backup, an
// undo name in use or a shared table whose columns are no longer its
// backup's refuses the run.
class TRestoreRun {
public:
    // Of the request, takes the main folder, the log folder, the cluster's
    // nodes and the TLS settings.
    TRestoreRun(TMergeFrontEnd& frontEnd, const TRunRequest& request, QString suffix);

    TRunOutcome Run();

    // Test-only: the time the "_undo_" names carry, instead of the clock's.
    void SetUndoTime(const QDateTime& when) { undoTime_ = when; }

private:
    // What the restore renames.
    struct TPlan {
        QStringList live;         // the live tables that are there
        QStringList kept;         // their undo names
        QStringList keptBackups;  // the undo names of the shared tables' backups
        // The shared tables that go live as refreshed copies, each with the
        // condition of its rows that are not the main partition's.
        QHash<QString, QString> refreshed;
        QList<TRenamePair> renames;  // in the order of the one RENAME TABLE
        QString takenName;           // an undo name in use, which refuses the run
    };

    QString CheckParameters();
    TRunOutcome Restore();
    // The refusal naming the backups of `suffix_` that are missing, or empty.
    QString MissingBackups(const TSwappedTables& swapped,
                           const std::function<bool(const QString&)>& exists) const;
    TPlan Plan(const TSwappedTables& swapped, const std::function<bool(const QString&)>& exists,
               int mainServerId) const;
    // Makes the refreshed copies and swaps; on a failure logs it, drops the
    // copies and returns false, every other table as it was.
    bool RefreshAndSwap(TMergeDatabase& db, const TPlan& plan);
    // Ends a run that a check of the tables refused: the box, then the line.
    TRunOutcome Refuse(const QString& text, TMessageIcon icon);
    // Every box of the run: the read locks go first.
    void Show(const QString& text, const QString& caption, TMessageIcon icon);

    TMergeFrontEnd& frontEnd_;
    QString mainFolder_;
    QString logFolder_;
    db::TTlsSettings tls_;
    QList<TPartition> partitions_;  // the main partition, read once
    QString suffix_;
    QDateTime undoTime_;
    TRunGuard guard_;
};

}  // namespace olvek::merge
