/*
 * Builds a merge's work tables. CopyToWorkTable recreates a source's _temp table as an empty copy
 * of its structure and drops from it the keys TDeferredKeys picks out. It then fills the table
 * with one INSERT … SELECT that rewrites serverId on the way. TCopiesAhead runs these copies in
 * plan order on a second connection in its worker thread. Take blocks until the asked-for plan is
 * done, then returns its row count or rethrows the worker's failure.
 */
#include "merge/WorkCopies.h"

#include "merge/DeferredKeys.h"
#include "merge/LayoutCheck.h"
#include "merge/ManagerDatabase.h"
#include "merge/RenameLog.h"
#include "merge/ServerNames.h"

namespace olvek::merge {

namespace {

// The source's columns for a copy that moves its rows to another server:
// every column as it is, serverId replaced by the new id.
QString MovedColumns(const QStringList& columns, int targetServerId) {
    QStringList moved;
    for (const QString& column : columns) {
        // The match ignores case, so SERVERID is replaced too; the new id goes in as an integer
        // literal.
        moved << (column.compare(QLatin1String("serverId"), Qt::CaseInsensitive) == 0
                      ? QStringLiteral("%1 AS serverId").arg(targetServerId)
                      : BackQuoted(column));
    }
    return moved.join(QLatin1Char(','));
}

}  // namespace

void SetMergeSession(TMergeDatabase& db) {
    // Only the two zero-date modes are removed; every other mode of the session stays.
    db.ExecSQL(
        QStringLiteral("SET SESSION sql_mode = REPLACE(REPLACE(@@SESSION.sql_mode, "
                       "'NO_ZERO_IN_DATE', ''), 'NO_ZERO_DATE', '')"));
}

QString WorkTableOf(const QString& source) {
    return AppendTableSuffix(source, QStringLiteral("_temp"));
}

qint64 CopyToWorkTable(TMergeDatabase& db, const TWorkCopyPlan& plan) {
    const QString work = WorkTableOf(plan.source);
    DropTableIfPresent(db, work);
    db.ExecSQL(QStringLiteral("CREATE TABLE %1 LIKE %2").arg(work, plan.source));
    TDeferredKeys::Of(db, plan.source).Drop(db, work);
    const QStringList columns = ColumnNames(db, plan.source);
    return db.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) (SELECT %3 FROM %4 WHERE %5)")
                          .arg(work, ColumnList(columns),
                               MovedColumns(columns, plan.targetServerId), plan.source,
                               plan.condition));
}

TCopiesAhead::TCopiesAhead(Connect connect, QList<TWorkCopyPlan> plans)
    : plans_(std::move(plans)), worker_([this, connect = std::move(connect)] { Run(connect); }) {}

TCopiesAhead::~TCopiesAhead() {
    {
        const std::lock_guard lock(mutex_);
        // Run checks this only between plans, so a copy under way finishes before join returns.
        stopping_ = true;
    }
    worker_.join();
}

void TCopiesAhead::Run(const Connect& connect) {
    try {
        const std::unique_ptr<db::TDBManager> manager = connect();
        TManagerDatabase db(*manager);
        SetMergeSession(db);
        for (const TWorkCopyPlan& plan : plans_) {
            {
                const std::lock_guard lock(mutex_);
                if (stopping_) {
                    return;
                }
            }
            const qint64 rows = CopyToWorkTable(db, plan);
            const std::lock_guard lock(mutex_);
            rows_ << rows;
            ++done_;
            changed_.notify_all();
        }
    } catch (...) {
        const std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
        // Marks every plan done so each waiting Take wakes; a Take at or past the failed plan
        // finds no row count.
        done_ = static_cast<int>(plans_.size());
        changed_.notify_all();
    }
}

std::optional<qint64> TCopiesAhead::Take(const QString& source) {
    int index = 0;
    while (index < plans_.size() && plans_[index].source != source) {
        ++index;
    }
    if (index == plans_.size()) {
        return std::nullopt;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ > index; });
    // No row count at index means the worker failed at this plan or an earlier one.
    if (index >= rows_.size()) {
        std::rethrow_exception(failure_);
    }
    return rows_[index];
}

}  // namespace olvek::merge
