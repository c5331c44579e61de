#include "merge/migrate/CrossServerCopy.h"

#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/Quoting.h"
#include "merge/sql/ServerNames.h"

#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace olvek::merge {

namespace {

// The driver holds a page's rows whole, so pages are counted in bytes: each
// holds as many rows as kPageBytes takes at the size of the largest row of
// the page before, at most kRowsPerPage and at most kPageGrowth times the
// rows of the page before. A table's first page is one row, nothing being
// known of its rows yet.
constexpr qint64 kPageBytes = 8 << 20;
constexpr int kRowsPerPage = 5000;
constexpr int kPageGrowth = 4;
// What the driver holds beside each value of a row: a pointer to it, its
// length and a terminator.
constexpr qint64 kBytesBesideValue = 10;
// The characters at which a statement's rows are handed to the writer (fewer
// where one transaction of the writing server may write less: see
// TBatchBound), and how many such batches may wait for it.
constexpr qsizetype kBatchChars = 2 << 20;
constexpr size_t kBatchesWaiting = 2;
// What the copy holds at most, for rows of up to kBatchChars characters as
// literals: a page; the row being made, the statement being made, those
// waiting and the one being written, which the driver layer copies once more,
// two bytes a character; the driver's UTF-8 copy of the one being written,
// for which Qt takes three bytes a character; and a value being read, with
// its hexadecimal digits.
static_assert(kPageBytes + (kBatchesWaiting + 4) * kBatchChars * 2 + kBatchChars * 3 +
                  kBatchChars * 3 / 2 <=
              kCopyMemoryBytes);

const QString kUtc = QStringLiteral("+00:00");

const QSet<QString>& NumberTypes() {
    static const QSet<QString> types{
        QStringLiteral("tinyint"), QStringLiteral("smallint"), QStringLiteral("mediumint"),
        QStringLiteral("int"),     QStringLiteral("bigint"),   QStringLiteral("decimal"),
        QStringLiteral("float"),   QStringLiteral("double"),   QStringLiteral("year")};
    return types;
}

// A column as the copy writes its values.
struct TColumn {
    QString name;
    QString charset;  // texts only: the introducer of their literals
    bool number = false;
    bool approximate = false;  // FLOAT or DOUBLE
};

QList<TColumn> SourceColumns(TMergeDatabase& from, const QString& table) {
    const QStringList parts = TableNameParts(table);
    QList<TColumn> columns;
    from.ForEachRow(
        QStringLiteral("SELECT COLUMN_NAME AS n, CHARACTER_SET_NAME AS cs, DATA_TYPE AS t FROM "
                       "information_schema.COLUMNS WHERE TABLE_SCHEMA = %1 AND TABLE_NAME = %2 "
                       "ORDER BY ORDINAL_POSITION")
            .arg(QuoteName(parts.front()), QuoteName(parts.back())),
        {QStringLiteral("n"), QStringLiteral("cs"), QStringLiteral("t")},
        [&columns](const QStringList& row) {
            const QString type = row[2].toLower();
            columns.append({row[0], row[1], NumberTypes().contains(type),
                            type == QLatin1String("float") || type == QLatin1String("double")});
        });
    if (columns.isEmpty()) {
        throw std::runtime_error(QStringLiteral("数据表 %1 不存在").arg(table).toStdString());
    }
    return columns;
}

// The primary key's columns, as positions in `columns`.
QList<int> PrimaryKey(TMergeDatabase& from, const QString& table, const QList<TColumn>& columns) {
    QList<int> key;
    for (const QString& name :
         from.SelectTexts(QStringLiteral("SHOW KEYS FROM %1 WHERE Key_name = 'PRIMARY'").arg(table),
                          QStringLiteral("Column_name"))) {
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                key << i;
            }
        }
    }
    if (key.isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("数据表 %1 没有主键,无法分批迁移").arg(table).toStdString());
    }
    return key;
}

// The column as the page query reads it: its bytes as stored. A FLOAT's own
// text has six digits, fewer than its value: it is read as a double, whose
// text has the digits that give back the same value (a DOUBLE's too, read the
// same way).
QString Selected(const TColumn& column) {
    if (column.approximate) {
        return QStringLiteral("%1 + 0e0").arg(BackQuoted(column.name));
    }
    return QStringLiteral("CAST(%1 AS BINARY)").arg(BackQuoted(column.name));
}

// A stored value as an SQL literal that stores the same bytes again; returns
// the value's bytes as read. The literal is appended piece by piece: a sum of
// the pieces would first make a large value's digits a string of their own.
qsizetype AppendLiteral(QString& sql, const TColumn& column, const db::TUniField& field) {
    if (field.IsNull()) {
        sql += QLatin1String("NULL");
        return 0;
    }
    const QByteArray bytes = field.AsBytes();
    if (column.number) {
        sql += QLatin1String(bytes);  // the server's own digits
        return bytes.size();
    }
    if (!column.charset.isEmpty()) {
        sql += QLatin1Char('_');
        sql += column.charset;
        sql += QLatin1Char(' ');
    }
    sql += QLatin1String("X'");
    sql += QLatin1String(bytes.toHex());
    sql += QLatin1Char('\'');
    return bytes.size();
}

// What one statement of the writer holds at most: each is a transaction of
// its own, within the writing server's bound.
struct TBatchBound {
    qsizetype chars = 0;
    qint64 rows = 0;  // 0: any number
};

TBatchBound BatchBound(const TTransactionBound& bound) {
    return {static_cast<qsizetype>(std::min<qint64>(kBatchChars, LiteralChars(bound))), bound.rows};
}

// Rows of one job as an INSERT, or the end of the job.
struct TBatch {
    int job = 0;
    QString sql;  // "INSERT INTO … VALUES (…),(…)"; empty for the job's end
    qint64 rows = 0;
};

// The batches between the reading thread and the writing one. Either side
// may stop it: the reader when it is done or failed, the writer when it
// failed, so that a reader waiting for room gives up.
class TBatchQueue {
public:
    // False when the writer stopped the copy.
    bool Push(TBatch batch) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || batches_.size() < kBatchesWaiting; });
        if (stopped_) {
            return false;
        }
        batches_.push_back(std::move(batch));
        changed_.notify_all();
        return true;
    }
    // The next batch; none once the reader is done (its failure raised).
    std::optional<TBatch> Pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !batches_.empty() || readerDone_; });
        if (batches_.empty()) {
            if (failure_) {
                std::rethrow_exception(failure_);
            }
            return std::nullopt;
        }
        TBatch batch = std::move(batches_.front());
        batches_.pop_front();
        changed_.notify_all();
        return batch;
    }
    void ReaderDone(std::exception_ptr failure) {
        const std::lock_guard lock(mutex_);
        readerDone_ = true;
        failure_ = std::move(failure);
        changed_.notify_all();
    }
    void Stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TBatch> batches_;
    bool readerDone_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
};

// How a job's rows are read and written.
struct TTableCopy {
    QList<TColumn> columns;
    QList<int> key;      // the primary key's columns, as positions in `columns`
    QString selected;    // the page query's columns
    QString keyList;     // "`a`,`b`"
    QString insertHead;  // "INSERT INTO … (…) VALUES "
};

TTableCopy PrepareCopy(TMergeDatabase& from, const TCopyJob& job) {
    TTableCopy table;
    table.columns = SourceColumns(from, job.source);
    table.key = PrimaryKey(from, job.source, table.columns);
    QStringList names;
    QStringList selected;
    QStringList keyNames;
    for (const TColumn& column : table.columns) {
        names << column.name;
        selected << Selected(column);
    }
    for (const int i : table.key) {
        keyNames << BackQuoted(table.columns[i].name);
    }
    table.selected = selected.join(QLatin1Char(','));
    table.keyList = keyNames.join(QLatin1Char(','));
    table.insertHead =
        QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(job.target, ColumnList(names));
    return table;
}

// At most `rows` rows of the job after the row whose key literals are `after`
// (empty: from the first).
QString PageQuery(const TCopyJob& job, const TTableCopy& table, const QString& after, int rows) {
    QStringList where;
    if (!job.condition.isEmpty()) {
        where << QLatin1Char('(') + job.condition + QLatin1Char(')');
    }
    if (!after.isEmpty()) {
        where << QStringLiteral("(%1) > (%2)").arg(table.keyList, after);
    }
    return QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT %5")
        .arg(table.selected, job.source,
             where.isEmpty() ? QString()
                             : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")),
             table.keyList)
        .arg(rows);
}

int NextPageRows(int rows, qint64 largestRow) {
    return static_cast<int>(std::clamp<qint64>(kPageBytes / std::max<qint64>(largestRow, 1), 1,
                                               std::min(rows * kPageGrowth, kRowsPerPage)));
}

// Appends the page's current row as "(…)"; returns the bytes the driver
// holds for it.
qint64 AppendRow(QString& sql, const QList<TColumn>& columns, const db::TUniQuery& page) {
    qint64 bytes = 0;
    sql += QLatin1Char('(');
    for (int i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            sql += QLatin1Char(',');
        }
        bytes += AppendLiteral(sql, columns[i], page.Fields(i)) + kBytesBesideValue;
    }
    sql += QLatin1Char(')');
    return bytes;
}

// The page's current row's key, as literals.
QString KeyOf(const TTableCopy& table, const db::TUniQuery& page) {
    QString key;
    for (const int i : table.key) {
        if (!key.isEmpty()) {
            key += QLatin1Char(',');
        }
        AppendLiteral(key, table.columns[i], page.Fields(i));
    }
    return key;
}

// Adds a row ("(…)") to the batch, first handing the batch to the writer when
// the row would take it past `bound`; false when the writer stopped the copy.
bool AddRow(TBatch& batch, const QString& insertHead, const QString& row, const TBatchBound& bound,
            TBatchQueue& queue) {
    const bool full = batch.sql.size() + 1 + row.size() > bound.chars ||
                      (bound.rows > 0 && batch.rows >= bound.rows);
    if (!batch.sql.isEmpty() && full &&
        !queue.Push(std::exchange(batch, TBatch{batch.job, QString(), 0}))) {
        return false;
    }
    if (batch.sql.isEmpty()) {
        batch.sql.reserve(std::max(bound.chars, insertHead.size() + row.size()));
        batch.sql += insertHead;
    } else {
        batch.sql += QLatin1Char(',');
    }
    batch.sql += row;
    ++batch.rows;
    return true;
}

// Reads one job's rows page by page into batches; false when the writer
// stopped the copy.
bool ReadJob(db::TDBManager& from, const TCopyJob& job, int index, const TBatchBound& bound,
             TBatchQueue& queue) {
    TManagerDatabase fromDb(from);
    const TTableCopy table = PrepareCopy(fromDb, job);
    TBatch batch{index, QString(), 0};
    QString row;
    QString after;  // the last row's key, as literals; empty before the first page
    for (int pageRows = 1;;) {
        const auto page = from.CreateQuery(PageQuery(job, table, after, pageRows));
        int rows = 0;
        qint64 largestRow = 0;
        for (page->Open(); !page->Eof(); page->Next(), ++rows) {
            row.resize(0);  // keeps its room for the next row
            largestRow = std::max(largestRow, AppendRow(row, table.columns, *page));
            if (!AddRow(batch, table.insertHead, row, bound, queue)) {
                return false;
            }
            after = KeyOf(table, *page);
        }
        if (rows < pageRows) {
            break;
        }
        pageRows = NextPageRows(pageRows, largestRow);
    }
    if (!batch.sql.isEmpty() && !queue.Push(std::move(batch))) {
        return false;
    }
    return queue.Push(TBatch{index, QString(), 0});  // the job's end
}

void SetTimeZone(TMergeDatabase& db, const QString& zone) {
    db.ExecSQL(QStringLiteral("SET SESSION time_zone = ") + QuoteName(zone));
}

QString TimeZone(TMergeDatabase& db) {
    return db.SelectFirstText(QStringLiteral("SELECT @@SESSION.time_zone AS z"),
                              QStringLiteral("z"));
}

void ReadJobs(const std::function<std::unique_ptr<db::TDBManager>()>& connect,
              const QList<TCopyJob>& jobs, const TBatchBound& bound, TBatchQueue& queue) {
    std::exception_ptr failure;
    try {
        const std::unique_ptr<db::TDBManager> from = connect();
        TManagerDatabase fromDb(*from);
        SetTimeZone(fromDb, kUtc);
        fromDb.ExecSQL(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
        from->BeginTran();
        for (int i = 0; i < jobs.size(); ++i) {
            if (!ReadJob(*from, jobs[i], i, bound, queue)) {
                break;
            }
        }
        from->RollbackTran();  // it only read
    } catch (...) {
        failure = std::current_exception();
    }
    queue.ReaderDone(failure);
}

// The writing side of CopyAcross, with the reading thread it starts.
QList<qint64> WriteBatches(const std::function<std::unique_ptr<db::TDBManager>()>& connect,
                           TMergeDatabase& to, const QList<TCopyJob>& jobs,
                           const TCopyEvents& events) {
    QList<qint64> copied(jobs.size(), 0);
    TBatchQueue queue;
    const TBatchBound bound = BatchBound(to.TransactionBound());
    std::thread reader(ReadJobs, std::cref(connect), std::cref(jobs), std::cref(bound),
                       std::ref(queue));
    try {
        while (std::optional<TBatch> batch = queue.Pop()) {
            if (batch->sql.isEmpty()) {
                events.done(batch->job, copied[batch->job]);
                continue;
            }
            to.ExecSQL(batch->sql);
            copied[batch->job] += batch->rows;
            events.progress(batch->job, copied[batch->job]);
        }
    } catch (...) {
        queue.Stop();
        reader.join();
        throw;
    }
    reader.join();
    return copied;
}

}  // namespace

QList<qint64> CopyAcross(const std::function<std::unique_ptr<db::TDBManager>()>& connect,
                         TMergeDatabase& to, const QList<TCopyJob>& jobs,
                         const TCopyEvents& events) {
    // `to` is the run's own connection: its zone comes back after the copy.
    const QString zone = TimeZone(to);
    SetTimeZone(to, kUtc);
    QList<qint64> copied;
    try {
        copied = WriteBatches(connect, to, jobs, events);
        // A session the driver opened anew meanwhile wrote in its server's zone.
        if (TimeZone(to) != kUtc) {
            throw std::runtime_error(
                QStringLiteral("迁移期间与主数据库的连接曾中断").toStdString());
        }
    } catch (...) {
        try {
            SetTimeZone(to, zone);
        } catch (const std::exception&) {
            // The copy's own failure is the one to report.
        }
        throw;
    }
    SetTimeZone(to, zone);
    return copied;
}

}  // namespace olvek::merge
