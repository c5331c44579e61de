#pragma once

#include "merge/run/Renamer.h"
#include "merge/run/ServerTopology.h"
#include "merge/run/TableLocks.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace olvek::merge {

// One table of the swap's RENAME TABLE, as statements name them.
struct TRenamePair {
    QString from;
    QString to;
};

// The swap: one RENAME TABLE of the swapped tables, sent while the run holds
// their read locks, so the server renames every table or none.
//
// A RENAME TABLE asks for its tables one at a time, in the order of their
// names, and waits for each; the server grants a table to the requests of
// the rename's kind waiting for it in the order they came, and before any
// writer's or write lock's. So each swapped table's lock is let go, in the
// rename's own order, only once a probe shows a request waiting for it, the
// rename itself waits for a lock, and no request waits for any table the
// rename has not reached: the waiting request is the rename's, and a writer
// queued behind the lock writes into the renamed table, never into one about
// to become a backup. Before the rename is sent, a request of the exclusive
// kind from another session (LOCK TABLES … WRITE, a change of the table,
// FLUSH TABLES of it) fails the swap; a change of the table that comes in
// the instant after that look and before the rename's own request goes
// first, and shows in the state of the backup it became. The rename waits
// ten seconds at most; the game's tables are never held longer by it. A
// cluster runs the rename on every node in the same order as every write;
// each node's locks wait for the rename to reach that node there.
class TSwap {
public:
    TSwap(TServerTopology& topology, TTableLocks& locks) : topology_(topology), locks_(locks) {}
    TSwap(const TSwap&) = delete;
    TSwap& operator=(const TSwap&) = delete;

    // Opens the session that will send the rename, as the login of
    // `folder` on the server its configuration names: the swap opens no
    // connection (a login at its limit could not), and calls the rename off
    // over a probe session it holds.
    void Prepare(const QString& folder);
    // Renames. Raises, having renamed nothing, when the swap cannot be sure
    // of its order, when the rename fails or passes its deadline, or when a
    // session holding a lock was lost. Returns, once renamed, the tables
    // whose backups another session changed after the run had let them go
    // (a change of the table in the instant after the last look, or a write
    // once a lost session's lock had gone); empty when none did. `checked`, when set, is called
    // right after the last look for other sessions' requests, before the rename is sent.
    QStringList Run(const QList<TRenamePair>& renames, const std::function<void()>& checked = {});
    // Closes the rename's session.
    void Release() { renamer_.reset(); }

private:
    // The order in which the rename asks for `a` and `b`.
    bool RenameOrder(const TTableLocks::THeld* a, const TTableLocks::THeld* b) const;
    // Lets each swapped table go once the rename waits for it, as the class
    // comment says, until none is held, the rename fails, or it must be
    // called off: then returns why.
    QString LetTablesGo(const std::vector<TTableLocks::THeld*>& swapped);
    // What a swapped table is like: a change of it after the run let it go
    // shows here.
    struct TTableState {
        qint64 lastChange = 0;  // of its rows, seconds since 1970
        QString definition;
        bool hasRows = false;
        bool operator!=(const TTableState& other) const {
            return lastChange != other.lastChange || definition != other.definition ||
                   hasRows != other.hasRows;
        }
    };
    // Each of `tables` by the name it has in `renames` after (`renamed`)
    // or before the swap.
    QList<TTableState> States(const std::vector<TTableLocks::THeld*>& tables,
                              const QList<TRenamePair>& renames, bool renamed);
    // Waits until the server's clock is past the last change of `states`.
    void WaitPastLastChange(const QList<TTableState>& states);
    // Sends `rename` and lets the swapped tables go as it waits for them;
    // raises, having renamed nothing, when it fails or is called off.
    void Rename(const QString& rename, const std::vector<TTableLocks::THeld*>& swapped);
    // Raises naming the first swapped table another session waits for.
    void CheckNoOtherRequests(const std::vector<TTableLocks::THeld*>& swapped);
    // Whether the rename waits for a table's lock now.
    bool RenameWaits();
    // Stops the rename; false when the server cannot (a cluster's rename
    // runs on every node once sent).
    bool CallOff();

    TServerTopology& topology_;
    TTableLocks& locks_;
    QString folder_;  // whose login renames
    std::unique_ptr<TRenamer> renamer_;
    // The swapped table the rename waits for at the latest, for a message.
    QString waitedFor_;
};

}  // namespace olvek::merge
