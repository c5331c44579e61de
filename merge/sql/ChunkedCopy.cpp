#include "merge/sql/ChunkedCopy.h"

#include "merge/sql/Columns.h"
#include "merge/sql/ErrorText.h"
#include "merge/sql/Quoting.h"
#include "merge/sql/ServerNames.h"

#include <algorithm>
#include <limits>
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

// The primary key's columns of `table`, in the key's order.
QStringList PrimaryKey(TMergeDatabase& db, const QString& table) {
    const QStringList key =
        db.SelectTexts(QStringLiteral("SHOW KEYS FROM %1 WHERE Key_name = 'PRIMARY'").arg(table),
                       QStringLiteral("Column_name"));
    if (key.isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("数据表 %1 没有主键,无法分批复制").arg(table).toStdString());
    }
    return key;
}

// The user variable holding column `i` of a key: `which` is "end" for the
// last row of the chunk, "first" for the last row of the chunk before.
// Variables hold a key exactly, whatever its type, and the server takes them
// as constants: it reads the chunk's rows as a range of the primary key.
QString KeyVariable(const char* which, qsizetype i) {
    return QStringLiteral("@olvek_chunk_%1_%2").arg(QLatin1String(which), QString::number(i));
}

// The rows whose key is beyond (`op` ">") or up to (`op` "<=") the key in the
// variables `which`, spelled out column by column: the server does not read
// "(a, b) > (x, y)" as a range of the key.
QString KeyBeyondOrUpTo(const QStringList& key, const char* which, const char* op,
                        qsizetype from = 0) {
    const QString column = BackQuoted(key[from]);
    const QString value = KeyVariable(which, from);
    const QString last = QStringLiteral("%1 %2 %3").arg(column, QLatin1String(op), value);
    if (from + 1 == key.size()) {
        return last;
    }
    const QString strict = QLatin1String(op[0] == '>' ? ">" : "<");
    return QStringLiteral("(%1 %2 %3 OR (%1 = %3 AND %4))")
        .arg(column, strict, value, KeyBeyondOrUpTo(key, which, op, from + 1));
}

// The bytes a row of `source` takes at the most likely: the larger of the
// server's statistics (the table's pages over its rows, the pages' free room
// counted in) and the values of its first rows. The statistics may be missing
// or old, the first rows smaller than the rest: InsertInChunks makes up for a
// chunk that turns out too large.
qint64 RowBytes(TMergeDatabase& db, const QString& source, const QStringList& key) {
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
                               .arg(lengths.join(QLatin1Char('+')), source, ColumnList(key),
                                    QString::number(kSampleRows)),
                           QStringLiteral("b"))
            .toLongLong();
    return std::max<qint64>({statistics, sample, 1});
}

// The key's columns for an ORDER BY, each after `prefix` and before `direction`.
QString KeyOrder(const QStringList& key, const QString& prefix, const QString& direction) {
    QStringList columns;
    for (const QString& column : key) {
        columns << prefix + BackQuoted(column) + direction;
    }
    return columns.join(QLatin1Char(','));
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
    const QStringList key = PrimaryKey(db, insert.source);
    QStringList firstKey;
    QStringList firstKeys;
    QStringList endKey;
    for (qsizetype i = 0; i < key.size(); ++i) {
        firstKey << KeyVariable("first", i) + QStringLiteral(" = ") + KeyVariable("end", i);
        firstKeys << KeyVariable("first", i);
        endKey << KeyVariable("end", i);
    }
    const QString beyond = KeyBeyondOrUpTo(key, "first", ">");
    const QString upTo = KeyBeyondOrUpTo(key, "end", "<=");
    const QString condition = insert.condition.isEmpty()
                                  ? QStringLiteral("TRUE")
                                  : QLatin1Char('(') + insert.condition + QLatin1Char(')');
    // Rows of the table's usual size fill a chunk to the bound; RowBytes
    // rather overestimates them (the pages' free room counts). A chunk passes
    // the bound only where rows run far larger than usual for a whole chunk,
    // and then first the headroom to the server's limit (the bound is half of
    // it) takes the excess. Past the limit the server refuses the chunk,
    // which is rolled back whole, being one statement: it goes again with
    // half its rows, and the rest of the copy keeps to that: a copy fails for
    // the limit only where one row alone passes it. Finding the boundaries
    // costs one walk of the keys (the primary key's, or an index's that the
    // condition starts), not a read of the rows' values; a fresh copy needs
    // none.
    qint64 rows = std::clamp<qint64>(bound.bytes / RowBytes(db, insert.source, key), 1,
                                     bound.rows > 0 ? bound.rows : std::numeric_limits<int>::max());
    qint64 written = 0;
    for (bool first = true;;) {
        QString where = condition;
        if (!first) {
            where += QStringLiteral(" AND ") + beyond;
        }
        // A fresh copy's chunk is the next `rows` rows in key order. Else the
        // key of the chunk's last row is found first: none when fewer rows
        // are left.
        QString limit;
        bool full = false;
        if (insert.freshCopy) {
            limit = QStringLiteral(" ORDER BY %1 LIMIT %2")
                        .arg(KeyOrder(key, QStringLiteral("s."), QString()), QString::number(rows));
        } else {
            full = db.ExecSQL(QStringLiteral("SELECT %1 INTO %2 FROM %3 WHERE %4 ORDER BY %1 "
                                             "LIMIT 1 OFFSET %5")
                                  .arg(ColumnList(key), endKey.join(QLatin1Char(',')),
                                       insert.source, where, QString::number(rows - 1))) > 0;
            if (full) {
                where += QStringLiteral(" AND ") + upTo;
            }
        }
        qint64 chunk = 0;
        try {
            chunk = db.ExecSQL(
                QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM (SELECT * FROM %4 WHERE %5) s")
                    .arg(insert.target, insert.columns, insert.values, insert.source, where) +
                insert.joins + limit);
        } catch (const std::exception& error) {
            if (rows == 1 || !TooLarge(error)) {
                throw;
            }
            rows /= 2;
            continue;
        }
        if (insert.freshCopy) {
            full = chunk == rows;
        } else if (full && chunk != rows) {
            throw std::runtime_error(
                QStringLiteral("%1 分批写入 %2 行, 应为 %3 行")
                    .arg(insert.target, QString::number(chunk), QString::number(rows))
                    .toStdString());
        }
        written += chunk;
        if (!full) {
            return written;
        }
        if (insert.freshCopy) {
            db.ExecSQL(QStringLiteral("SELECT %1 INTO %2 FROM %3 ORDER BY %4 LIMIT 1")
                           .arg(ColumnList(key), firstKeys.join(QLatin1Char(',')), insert.target,
                                KeyOrder(key, QString(), QStringLiteral(" DESC"))));
        } else {
            db.ExecSQL(QStringLiteral("SET ") + firstKey.join(QLatin1Char(',')));
        }
        first = false;
    }
}

}  // namespace olvek::merge
