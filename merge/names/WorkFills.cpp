#include "merge/names/WorkFills.h"

#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/Quoting.h"
#include "merge/sql/ServerNames.h"

#include <QThread>

#include <atomic>
#include <memory>

namespace olvek::merge {

namespace {

// How often the reader looks whether the key build is under way.
constexpr int kKeyBuildPollMs = 20;

// Whether connection `builder` is building keys, past the start where it
// waits for every other statement on the table to end.
bool KeyBuildUnderWay(TMergeDatabase& db, const QString& builder) {
    return db.SelectFirstText(
               QStringLiteral("SELECT STATE AS s FROM information_schema.PROCESSLIST WHERE ID = ") +
                   builder,
               QStringLiteral("s")) == QLatin1String("altering table");
}

// Whether the server of `db` is a node of a Galera cluster, where a change of
// a table runs in the cluster's one order and, to finish, aborts every
// statement of another session on the table.
bool OnClusterNode(TMergeDatabase& db) {
    return db.SelectFirstText(QStringLiteral("SELECT VARIABLE_VALUE AS v FROM "
                                             "information_schema.GLOBAL_VARIABLES WHERE "
                                             "VARIABLE_NAME = 'WSREP_ON'"),
                              QStringLiteral("v")) == QLatin1String("ON");
}

}  // namespace

void SetMergeSession(TMergeDatabase& db) {
    db.ExecSQL(
        QStringLiteral("SET SESSION sql_mode = REPLACE(REPLACE(@@SESSION.sql_mode, "
                       "'NO_ZERO_IN_DATE', ''), 'NO_ZERO_DATE', '')"));
}

QString WorkTableOf(const QString& source) {
    return AppendTableSuffix(source, QStringLiteral("_temp"));
}

void CreateWorkTable(TMergeDatabase& db, const QString& model, const QString& work,
                     const TDeferredKeys& dropped) {
    DropTableIfPresent(db, work);
    db.ExecSQL(QStringLiteral("CREATE TABLE %1 LIKE %2").arg(work, model));
    dropped.Drop(db, work);
}

TWorkFills::TWorkFills(Connect connect)
    : worker_([this, connect = std::move(connect)] { Run(connect); }) {}

TWorkFills::~TWorkFills() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    worker_.join();
}

void TWorkFills::Add(const QString& table, Fill fill) {
    const std::lock_guard lock(mutex_);
    tables_ << table;
    fills_ << std::move(fill);
    changed_.notify_all();
}

void TWorkFills::Run(const Connect& connect) {
    try {
        const std::unique_ptr<db::TDBManager> manager = connect();
        TManagerDatabase db(*manager);
        SetMergeSession(db);
        for (;;) {
            Fill fill;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stopping_ || rows_.size() < fills_.size(); });
                if (stopping_) {
                    return;
                }
                fill = fills_[rows_.size()];
            }
            const qint64 rows = fill(db);
            const std::lock_guard lock(mutex_);
            rows_ << rows;
            changed_.notify_all();
        }
    } catch (...) {
        const std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
        changed_.notify_all();
    }
}

qint64 TWorkFills::Await(qsizetype index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || rows_.size() > index; });
    if (rows_.size() <= index) {
        std::rethrow_exception(failure_);
    }
    return rows_[index];
}

std::optional<qint64> TWorkFills::Take(const QString& table) {
    qsizetype index = 0;
    {
        const std::lock_guard lock(mutex_);
        index = tables_.indexOf(table);
    }
    if (index < 0) {
        return std::nullopt;
    }
    return Await(index);
}

void TWorkFills::Finish() {
    qsizetype count = 0;
    {
        const std::lock_guard lock(mutex_);
        count = fills_.size();
    }
    if (count > 0) {
        Await(count - 1);
    }
}

void AddKeysReadingAhead(TMergeDatabase& db, const TDeferredKeys& keys, const QString& table,
                         TWorkFills& reader) {
    // On a cluster the build would abort the read still under way when it
    // ends, and the run with it: it goes alone there.
    if (OnClusterNode(db)) {
        keys.Add(db, table);
        return;
    }
    const QString builder =
        db.SelectFirstText(QStringLiteral("SELECT CONNECTION_ID() AS id"), QStringLiteral("id"));
    const auto built = std::make_shared<std::atomic<bool>>(false);
    reader.Add(table, [builder, built, table](TMergeDatabase& second) {
        while (!*built && !KeyBuildUnderWay(second, builder)) {
            QThread::msleep(kKeyBuildPollMs);
        }
        return second
            .SelectFirstText(
                QStringLiteral("SELECT COUNT(*) AS n FROM %1 FORCE INDEX (PRIMARY)").arg(table),
                QStringLiteral("n"))
            .toLongLong();
    });
    try {
        keys.Add(db, table);
    } catch (...) {
        *built = true;
        throw;
    }
    *built = true;
    reader.Finish();
}

}  // namespace olvek::merge
