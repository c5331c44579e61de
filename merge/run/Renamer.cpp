/*
 * Runs one database session on its own thread and executes there the statements handed to it, so
 * the caller can go on while a statement waits for locks. The constructor blocks until the thread
 * has connected, and rethrows the thread's connection error. Send queues a single statement in
 * sql_; the thread runs it and records ended_, failed_ and failure_; Wait blocks until ended_ is
 * set. The destructor sets closing_ and joins the thread.
 */
#include "merge/run/Renamer.h"

#include "merge/sql/ErrorText.h"
#include "merge/sql/ManagerDatabase.h"

#include <stdexcept>

namespace olvek::merge {

TRenamer::TRenamer(const TPartition& partition, const TServerTopology& topology) {
    // topology is captured by reference, but Serve uses it only before it sets opened_. The
    // constructor waits for opened_, so topology is not used after the constructor returns.
    thread_ = std::thread([this, partition, &topology] { Serve(partition, topology); });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return opened_; });
    if (!failure_.isEmpty()) {
        lock.unlock();
        thread_.join();
        throw std::runtime_error(failure_.toStdString());
    }
}

TRenamer::~TRenamer() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // closing_ is set under the mutex, so the Serve loop cannot miss it between testing its
        // predicate and starting to wait.
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void TRenamer::Serve(const TPartition& partition, const TServerTopology& topology) {
    std::unique_ptr<db::TDBManager> manager;
    try {
        manager = ConnectPartition(partition.config);
        TManagerDatabase db(*manager);
        id_ = db.SelectFirstText(QStringLiteral("SELECT CONNECTION_ID() AS id"),
                                 QStringLiteral("id"));
        node_ = topology.NodeOf(db);
    } catch (const std::exception& error) {
        failure_ = ErrorText(error);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    opened_ = true;
    changed_.notify_all();
    if (!failure_.isEmpty()) {
        return;
    }
    for (;;) {
        // Only an empty sql_ ends the loop, so a statement that is queued when closing_ is set
        // still runs first.
        changed_.wait(lock, [this] { return closing_ || !sql_.isEmpty(); });
        if (sql_.isEmpty()) {
            return;
        }
        const QString sql = sql_;
        // The mutex is released during the statement, which may wait long for locks, so that
        // Failure and Wait callers are not blocked.
        lock.unlock();
        QString failure;
        try {
            TManagerDatabase(*manager).ExecSQL(sql);
        } catch (const std::exception& error) {
            failure = ErrorText(error);
        }
        lock.lock();
        // Clearing sql_ makes the next wait block until another Send.
        sql_.clear();
        failure_ = failure;
        failed_ = !failure.isEmpty();
        ended_ = true;
        changed_.notify_all();
    }
}

void TRenamer::Send(const QString& sql, int seconds) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ended_ = false;
        failed_ = false;
        // With seconds 30 the statement becomes "SET STATEMENT lock_wait_timeout = 30 FOR "
        // followed by sql. ended_ and failed_ are reset first, so Ended does not report the
        // previous statement.
        sql_ = QStringLiteral("SET STATEMENT lock_wait_timeout = %1 FOR ").arg(seconds) + sql;
    }
    changed_.notify_all();
}

QString TRenamer::Failure() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

void TRenamer::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // ended_ is set under the mutex in Serve, so this wait cannot miss the notification.
    changed_.wait(lock, [this] { return ended_.load(); });
}

}  // namespace olvek::merge
