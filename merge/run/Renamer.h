#pragma once

#include "merge/run/ServerTopology.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace olvek::merge {

// The session that sends the swap's rename. It lives on a thread of its own
// from before the first copy to the run's end: the rename waits for the
// tables while the run's thread lets them go, and a connection serves only
// the thread that opened it.
class TRenamer {
public:
    // Opens the session as `partition`'s login on the server its
    // configuration names; raises why it cannot.
    TRenamer(const TPartition& partition, const TServerTopology& topology);
    // Waits for a rename under way, and closes the session.
    ~TRenamer();
    TRenamer(const TRenamer&) = delete;
    TRenamer& operator=(const TRenamer&) = delete;

    const QString& Id() const { return id_; }
    // The topology's node the session reached.
    int Node() const { return node_; }
    // Sends `sql`, which waits at most `seconds` for each lock; returns at once.
    void Send(const QString& sql, int seconds);
    // Whether the statement sent has ended, and how.
    bool Ended() const { return ended_; }
    bool Failed() const { return failed_; }
    // The statement's error, once it has ended.
    QString Failure() const;
    // Waits until the statement sent has ended.
    void Wait();

private:
    void Serve(const TPartition& partition, const TServerTopology& topology);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool opened_ = false;
    bool closing_ = false;
    QString sql_;  // waiting to be sent
    QString failure_;
    QString id_;
    int node_ = -1;
    std::atomic<bool> ended_{false};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

}  // namespace olvek::merge
