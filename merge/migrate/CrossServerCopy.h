#pragma once

#include "db/uDBEngine.h"
#include "merge/sql/MergeDatabase.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace olvek::merge {

// The rows of `source` (a qualified table on the reading server) that meet
// `condition` (empty: all), for `target` (a qualified table of the same
// columns on the writing server).
struct TCopyJob {
    QString source;
    QString target;
    QString condition;
};

// What a copy tells as it goes, on the writing thread: the rows of job
// `job` written so far, after each statement, and once when the job is done.
struct TCopyEvents {
    std::function<void(int job, qint64 rows)> progress;
    std::function<void(int job, qint64 rows)> done;
};

// What the copy holds at most of rows read and statements made of them, for
// rows of up to about a megabyte: a larger row is still read and written
// whole, and takes a multiple of its own size.
inline constexpr qint64 kCopyMemoryBytes = 48 << 20;

// Copies the jobs' rows from one database server to another, job after job,
// and returns the rows each copied.
//
// Every value arrives as stored: the reading server sends each column's
// bytes, which go back as hexadecimal literals, texts with their column's
// character set as introducer, so no conversion touches them; numbers go as
// the server's digits, FLOAT and DOUBLE ones as doubles with every digit it
// takes to give back the same value, and both sessions take UTC as their time
// zone for the copy, so that a TIMESTAMP's text means the same moment on both
// servers (`to` gets its own zone back afterwards). A connection of its own,
// made by `connect` on a thread of its own, reads all jobs in one transaction
// (one state of the source) a page at a time in primary-key order, while `to`
// writes what was read before: memory stays within kCopyMemoryBytes, whatever
// the tables' sizes. Each statement written is a transaction of its own within
// what one transaction of `to`'s server may write (TTransactionBound). Any
// failure on either side ends the copy and raises here.
QList<qint64> CopyAcross(const std::function<std::unique_ptr<db::TDBManager>()>& connect,
                         TMergeDatabase& to, const QList<TCopyJob>& jobs,
                         const TCopyEvents& events);

}  // namespace olvek::merge
