#pragma once

#include "db/uDBEngine.h"
#include "merge/sql/DeferredKeys.h"
#include "merge/sql/MergeDatabase.h"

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

// The work table beside `source`.
QString WorkTableOf(const QString& source);

// Makes `work` anew as an empty copy of `model` (both as statements name
// them) without the keys `dropped`.
void CreateWorkTable(TMergeDatabase& db, const QString& model, const QString& work,
                     const TDeferredKeys& dropped);

// Work tables filled on a connection of their own, in the order asked,
// while the merge goes on with the main connection: the main partition's
// characters while the first connection reads names, a sub-partition's
// characters while the first appends the next or builds keys. The read
// ahead of a key build (AddKeysReadingAhead) runs on one as well.
class TWorkFills {
public:
    using Connect = std::function<std::unique_ptr<db::TDBManager>()>;
    // Fills a table; returns the number of rows written.
    using Fill = std::function<qint64(TMergeDatabase&)>;

    explicit TWorkFills(Connect connect);
    // Lets a fill under way end, skips the others, and waits.
    ~TWorkFills();

    void Add(const QString& table, Fill fill);
    // The rows written into `table`, once its fill is done; raises its
    // error, or that of a fill before it. Nothing when no fill of `table`
    // was asked for.
    std::optional<qint64> Take(const QString& table);
    // Waits for every fill asked for; raises the first failure.
    void Finish();

private:
    void Run(const Connect& connect);
    // Waits until fill `index` is done; raises a failure of it or before.
    qint64 Await(qsizetype index);

    std::mutex mutex_;
    std::condition_variable changed_;
    QStringList tables_;  // in the order asked
    QList<Fill> fills_;
    QList<qint64> rows_;          // of the fills done
    std::exception_ptr failure_;  // of fill rows_.size(); the rest are skipped
    bool stopping_ = false;
    std::thread worker_;
};

// Builds `keys` on the work table `table` (as statements name it) while
// `reader`'s connection reads the table ahead of the build. The build reads
// the table a page at a time: a table larger than what the buffer pool
// keeps comes from disk that way at a fraction of the speed of the plain
// scan, which reads it in large sequential reads. The scan starts once the
// build is under way, as a scan already running would hold the build back
// until it ends. On a node of a Galera cluster, whose key build aborts
// another session's read of the table, the keys are built without the read.
// Raises a failure of either.
void AddKeysReadingAhead(TMergeDatabase& db, const TDeferredKeys& keys, const QString& table,
                         TWorkFills& reader);

}  // namespace olvek::merge
