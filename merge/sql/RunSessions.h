#pragma once

#include "merge/sql/MergeDatabase.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace olvek::merge {

// The sessions one run opens, on whatever servers. Each takes a user lock
// whose name holds the run's random token and the session's number in the
// run, and keeps it until it closes. That tells, without any privilege:
// - the run's own sessions among all those a server lists (IS_USED_LOCK of
//   each name gives the session holding it there);
// - whether two connections reach one server process: one sees the other's
//   lock held exactly when both are sessions of the same server (or of the
//   same node of a cluster, where user locks stay on their node). Host
//   names, ports and data folders tell that apart only where servers were
//   installed differently.
class TRunSessions {
public:
    TRunSessions();
    TRunSessions(const TRunSessions&) = delete;
    TRunSessions& operator=(const TRunSessions&) = delete;

    // Marks the session of `db` as the run's; returns its number.
    int Mark(TMergeDatabase& db);
    // The number of the session of `db`, which Mark marked; raises when it
    // holds none.
    int MarkOf(TMergeDatabase& db) const;
    // The ids of the run's sessions on the server of `db`.
    QStringList OwnSessionIds(TMergeDatabase& db) const;
    // The first of `marks` whose session is on the server of `db`, or -1.
    int SessionOnSameServer(TMergeDatabase& db, const QList<int>& marks) const;

    // The run whose connections are marked as they are opened (see
    // ConnectPartition); none when no run goes on.
    static TRunSessions* Current();
    static void SetCurrent(TRunSessions* sessions);

private:
    QString LockName(int mark) const;

    const QString token_;
    std::atomic<int> marks_{0};
};

}  // namespace olvek::merge
