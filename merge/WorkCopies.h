#pragma once

#include "db/uDBEngine.h"
#include "merge/MergeDatabase.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace olvek::merge {

// The session every connection of a merge works in: strict, so no new name
// is ever stored cut, but legacy zero dates copy as they are stored.
void SetMergeSession(TMergeDatabase& db);

// What a sub-partition's work table holds: the rows of `source` that
// `condition` keeps, moved to the main partition's server id.
struct TWorkCopyPlan {
    QString source;     // qualified
    QString condition;  // keeps the rows
    int targetServerId = 0;
};

// The work table beside `source`.
QString WorkTableOf(const QString& source);

// Makes the work table anew as an empty copy of the source without its plain
// keys, and fills it; returns the number of rows copied. The move to the new
// server id happens in the copy itself: an UPDATE of every copied row
// afterwards would write the whole table a second time.
qint64 CopyToWorkTable(TMergeDatabase& db, const TWorkCopyPlan& plan);

// Work tables copied ahead, in order, on a connection of their own, while
// the merge goes on with the main connection: the server copies two tables
// at once.
class TCopiesAhead {
public:
    using Connect = std::function<std::unique_ptr<db::TDBManager>()>;
    TCopiesAhead(Connect connect, QList<TWorkCopyPlan> plans);
    // Lets a copy under way end, skips the others, and waits.
    ~TCopiesAhead();

    // The number of rows copied from `source`, once its copy is made; raises
    // the copy's error. Nothing when no copy of `source` was planned.
    std::optional<qint64> Take(const QString& source);

private:
    void Run(const Connect& connect);

    QList<TWorkCopyPlan> plans_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int done_ = 0;  // plans copied or failed, in order
    QList<qint64> rows_;
    std::exception_ptr failure_;  // of plan done_ - 1; the rest are not copied
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace olvek::merge
