#include "merge/sql/ChunkedCopy.h"

#include "merge/sql/ChunkKey.h"
#include "merge/sql/Columns.h"
#include "merge/sql/ErrorText.h"
#include "merge/sql/Quoting.h"
#include "merge/sql/ServerNames.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace olvek::merge {

namespace {

// The rows whose values tell the size of a table's rows beside the server's
// statistics: enough for an average, few enough to read at once.
constexpr int kSampleRows = 100;

// What the server says of a statement it refused for outgrowing a limit of
// one transaction: the binary log's cache ("… more than
// 'max_binlog_cache_size' bytes of storage …", error 1197, and the same of
// max_binlog_stmt_cache_size for tables without transactions), or a Galera
// writeset's ("Maximum writeset size exceeded", "wsrep_max_ws_rows
// exceeded").
bool TooLarge(const std::exception& error) {
    const QString text = ErrorText(error);
    for (const char* limit : {"max_binlog_cache_size", "max_binlog_stmt_cache_size",
                              "writeset size exceeded", "wsrep_max_ws_rows exceeded"}) {
        if (text.contains(QLatin1String(limit), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// The bytes a row of `source` takes at the most likely: the larger of the
// server's statistics (the table's pages over its rows, the pages' free room
// counted in) and the values of its first rows. The statistics may be missing
// or old, the first rows smaller than the rest: InsertInChunks makes up for a
// chunk that turns out too large.
qint64 RowBytes(TMergeDatabase& db, const QString& source, const TChunkKey& key) {
    const QStringList parts = TableNameParts(source);
    const QString schema =
        parts.size() == 2 ? QuoteName(parts.front()) : QStringLiteral("DATABASE()");
    const qint64 statistics =
        db.SelectFirstText(QStringLiteral("SELECT DATA_LENGTH DIV NULLIF(TABLE_ROWS, 0) AS b FROM "
                                          "information_schema.TABLES WHERE TABLE_SCHEMA = %1 AND "
                                          "TABLE_NAME = %2")
                               .arg(schema, QuoteName(parts.back())),
                           QStringLiteral("b"))
            .toLongLong();
    QStringList lengths;
    for (const QString& column : ColumnNames(db, source)) {
        lengths << QStringLiteral("IFNULL(LENGTH(%1), 0)").arg(BackQuoted(column));
    }
    const qint64 sample =
        db.SelectFirstText(QStringLiteral("SELECT CEIL(AVG(b)) AS b FROM (SELECT %1 AS b FROM %2 "
                                          "ORDER BY %3 LIMIT %4) p")
                               .arg(lengths.join(QLatin1Char('+')), source, key.Order(),
                                    QString::number(kSampleRows)),
                           QStringLiteral("b"))
            .toLongLong();
    return std::max<qint64>({statistics, sample, 1});
}

// What both ways of copying share: the statement, the source's key, and the
// rows of a chunk, halved when the server refuses a chunk as too large.
struct TChunks {
    TChunks(TMergeDatabase& db, const TChunkedInsert& insert, const TTransactionBound& bound);

    // The rows of the source the copy takes beyond the key `after` (empty:
    // from the first) and up to the key `upTo` (empty: to the last).
    QString Where(const QStringList& after, const QStringList& upTo = QStringList()) const;
    // Writes the rows `where` selects, `tail` after the statement; the rows
    // written, or none when the server refused them as too large for one
    // transaction: the chunk then goes again with half its rows.
    std::optional<qint64> Write(const QString& where, const QString& tail = QString());
    // Tells the copy's caller that a chunk is done and another follows.
    void Next() const;

    TMergeDatabase& db;
    const TChunkedInsert& insert;
    const TChunkKey key;
    qint64 rows = 0;  // of a full chunk
};

// Rows of the table's usual size fill a chunk to the bound; RowBytes rather
// overestimates them (the pages' free room counts). A chunk passes the bound
// only where rows run far larger than usual for a whole chunk, and then
// first the headroom to the server's limit (the bound is half of it) takes
// the excess. Past the limit the server refuses the chunk, which is rolled
// back whole, being one statement: it goes again with half its rows, and the
// rest of the copy keeps to that: a copy fails for the limit only where one
// row alone passes it.
TChunks::TChunks(TMergeDatabase& db, const TChunkedInsert& insert, const TTransactionBound& bound)
    : db(db), insert(insert), key(TChunkKey::Of(db, insert.source)) {
    rows = std::clamp<qint64>(bound.bytes / RowBytes(db, insert.source, key), 1,
                              bound.rows > 0 ? bound.rows : std::numeric_limits<int>::max());
}

QString TChunks::Where(const QStringList& after, const QStringList& upTo) const {
    QString where = insert.condition.isEmpty()
                        ? QStringLiteral("TRUE")
                        : QLatin1Char('(') + insert.condition + QLatin1Char(')');
    if (!after.isEmpty()) {
        where += QStringLiteral(" AND ") + key.Beyond(after);
    }
    if (!upTo.isEmpty()) {
        where += QStringLiteral(" AND ") + key.UpTo(upTo);
    }
    return where;
}

std::optional<qint64> TChunks::Write(const QString& where, const QString& tail) {
    try {
        return db.ExecSQL(
            QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM (SELECT * FROM %4 WHERE %5) s")
                .arg(insert.target, insert.columns, insert.values, insert.source, where) +
            insert.joins + tail);
    } catch (const std::exception& error) {
        if (rows == 1 || !TooLarge(error)) {
            throw;
        }
    }
    rows /= 2;
    return std::nullopt;
}

void TChunks::Next() const {
    if (insert.betweenChunks) {
        insert.betweenChunks();
    }
}

// A fresh copy's chunk is the next rows in key order, and where it ended is
// read back from the target's key, as the target holds nothing else.
qint64 CopyIntoFreshTable(TChunks& chunks) {
    const QString lastWritten =
        QStringLiteral("%1 ORDER BY %2 LIMIT 1")
            .arg(chunks.insert.target, chunks.key.Order(QString(), QStringLiteral(" DESC")));
    qint64 written = 0;
    for (QStringList after;;) {
        const std::optional<qint64> chunk = chunks.Write(
            chunks.Where(after),
            QStringLiteral(" ORDER BY %1 LIMIT %2")
                .arg(chunks.key.Order(QStringLiteral("s.")), QString::number(chunks.rows)));
        if (!chunk) {
            continue;
        }
        written += *chunk;
        if (*chunk < chunks.rows) {
            return written;
        }
        after = chunks.key.Read(chunks.db, lastWritten);
        chunks.Next();
    }
}

// Any other copy first finds the key of its chunk's last row in the source
// (none when fewer rows are left), which costs one walk of the keys (the
// primary key's, or an index's that the condition starts), not a read of
// the rows' values, and then writes the rows up to it.
qint64 CopyByKeyRanges(TChunks& chunks) {
    qint64 written = 0;
    for (QStringList after;;) {
        const QString rest = chunks.Where(after);
        const QStringList end =
            chunks.key.Read(chunks.db, QStringLiteral("%1 WHERE %2 ORDER BY %3 LIMIT 1 OFFSET %4")
                                           .arg(chunks.insert.source, rest, chunks.key.Order(),
                                                QString::number(chunks.rows - 1)));
        const std::optional<qint64> chunk =
            chunks.Write(end.isEmpty() ? rest : chunks.Where(after, end));
        if (!chunk) {
            continue;
        }
        written += *chunk;
        if (end.isEmpty()) {
            return written;
        }
        if (*chunk != chunks.rows) {
            throw std::runtime_error(QStringLiteral("%1 分批写入 %2 行, 应为 %3 行")
                                         .arg(chunks.insert.target, QString::number(*chunk),
                                              QString::number(chunks.rows))
                                         .toStdString());
        }
        after = end;
        chunks.Next();
    }
}

}  // namespace

TChunkedInsert SameColumns(const QStringList& columns, const QString& source, const QString& target,
                           const QString& condition) {
    QStringList values;
    for (const QString& column : columns) {
        values << QStringLiteral("s.") + BackQuoted(column);
    }
    return {target, ColumnList(columns), values.join(QLatin1Char(',')),
            source, condition,           QString()};
}

qint64 InsertInChunks(TMergeDatabase& db, const TChunkedInsert& insert,
                      const TTransactionBound& bound) {
    TChunks chunks(db, insert, bound);
    return insert.freshCopy ? CopyIntoFreshTable(chunks) : CopyByKeyRanges(chunks);
}

}  // namespace olvek::merge
