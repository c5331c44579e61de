/*
 * Copies a sub-partition's rows into a table and renames them in the same statement. Each rename
 * list becomes a temporary map table, and the copy left-joins the maps. Where a map row matched,
 * the copy takes the new name, and InsertInChunks sends the copy within the server's transaction
 * bound. CheckNewNames then reads the rows back by id and compares each stored name exactly.
 */
#include "merge/names/RenamedRows.h"

#include "merge/record/RenameLog.h"
#include "merge/sql/ChunkedCopy.h"
#include "merge/sql/Columns.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace olvek::merge {

namespace {

// Temporary tables exist only in this connection's session, so the copy must run on the same db
// that made them.
const QString kNameMap = QStringLiteral("olvek_row_renames");
const QString kAccountMap = QStringLiteral("olvek_account_renames");

// A temporary table of `columns` holding `tuples`, sent in batches of
// 10,000, fewer where one transaction of the server may write less (a binary
// log in statement format logs them); `onDuplicate` settles tuples that meet
// on the key. The copy joins it: a CASE of thousands of WHEN clauses is tried
// clause by clause for every row.
void MakeMap(TMergeDatabase& db, const QString& map, const QString& columns,
             const QStringList& tuples, const QString& onDuplicate = QString()) {
    db.ExecSQL(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + map);
    db.ExecSQL(QStringLiteral("CREATE TEMPORARY TABLE %1 (%2)").arg(map, columns));
    const TTransactionBound& bound = db.TransactionBound();
    const qint64 chars = LiteralChars(bound);
    // A bound of 0 or less sets no row limit, so batches stay at kBatchSize; a bound of 500 rows
    // caps each batch at 500.
    const qint64 rows = bound.rows > 0 ? std::min<qint64>(bound.rows, kBatchSize) : kBatchSize;
    QStringList batch;
    qint64 batchChars = 0;
    for (qsizetype i = 0; i < tuples.size(); ++i) {
        batch << tuples[i];
        // The extra character counts the comma that join puts between tuples.
        batchChars += tuples[i].size() + 1;
        const bool last = i + 1 == tuples.size();
        // last is tested first, so tuples[i + 1] is read only when a next tuple exists. For
        // example, 25,000 tuples at 10,000 rows go out as 10,000, 10,000 and 5,000, or sooner when
        // the next tuple would pass the character limit.
        if (last || batch.size() >= rows || batchChars + tuples[i + 1].size() > chars) {
            db.ExecSQL(QStringLiteral("INSERT INTO %1 VALUES ").arg(map) +
                       batch.join(QLatin1Char(',')) + onDuplicate);
            batch.clear();
            batchChars = 0;
        }
    }
}

bool SameColumn(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

qint64 InsertRenamedRows(TMergeDatabase& db, const TRenamedRows& rows, const QString& table,
                         TTargetTable target) {
    const bool renamesNames = !rows.names.isEmpty();
    const bool renamesAccounts = !rows.accounts.isEmpty();
    QString joins;
    if (renamesNames) {
        QStringList tuples;
        for (const TRenamedRows::TName& name : rows.names) {
            tuples << QStringLiteral("(%1,%2)").arg(QString::number(name.id),
                                                    QuoteName(name.newName));
        }
        MakeMap(db, kNameMap,
                QStringLiteral("id BIGINT PRIMARY KEY, new %1 NOT NULL").arg(rows.nameDefinition),
                tuples);
        // A LEFT JOIN keeps every source row; a row whose id has no map entry gets NULL in r.id
        // and keeps its own name.
        joins += QStringLiteral(" LEFT JOIN %1 r ON r.id = s.%2")
                     .arg(kNameMap, BackQuoted(rows.idColumn));
    }
    if (renamesAccounts) {
        QStringList tuples;
        for (const auto& [oldName, newName] : rows.accounts) {
            tuples << QStringLiteral("(%1,%2)").arg(QuoteName(oldName), QuoteName(newName));
        }
        MakeMap(db, kAccountMap,
                QStringLiteral("old %1 NOT NULL PRIMARY KEY, new %1 NOT NULL")
                    .arg(rows.accountDefinition),
                tuples, QStringLiteral(" ON DUPLICATE KEY UPDATE old = old"));
        joins += QStringLiteral(" LEFT JOIN %1 a ON a.old = s.sAccount").arg(kAccountMap);
    }

    const QStringList columns = ColumnNames(db, table);
    QStringList values;
    for (const QString& column : columns) {
        const QString own = QStringLiteral("s.") + BackQuoted(column);
        if (SameColumn(column, QStringLiteral("serverId"))) {
            values << QString::number(rows.targetServerId);
        } else if (renamesNames && SameColumn(column, rows.nameColumn)) {
            // For example, a source row with id 42 mapped to S3.Bob is written as S3.Bob; a row
            // with no entry keeps its own value.
            values << QStringLiteral("IF(r.id IS NULL, %1, r.new)").arg(own);
        } else if (renamesAccounts && SameColumn(column, QStringLiteral("sAccount"))) {
            values << QStringLiteral("IF(a.old IS NULL, %1, a.new)").arg(own);
        } else {
            values << own;
        }
    }
    TChunkedInsert insert{table,       ColumnList(columns), values.join(QLatin1Char(',')),
                          rows.source, rows.condition,      joins};
    insert.freshCopy = target == TTargetTable::Fresh;
    const qint64 written = InsertInChunks(db, insert, db.TransactionBound());
    // The maps are dropped only after InsertInChunks returns; if the copy throws they remain, and
    // the next MakeMap drops them first.
    if (renamesNames) {
        db.ExecSQL(QStringLiteral("DROP TEMPORARY TABLE ") + kNameMap);
    }
    if (renamesAccounts) {
        db.ExecSQL(QStringLiteral("DROP TEMPORARY TABLE ") + kAccountMap);
    }
    return written;
}

void CheckNewNames(TMergeDatabase& db, const TRenamedRows& rows, const QString& table) {
    for (qsizetype from = 0; from < rows.names.size(); from += kBatchSize) {
        // mid gives a shorter last batch, so 25,000 names are read as 10,000, 10,000 and 5,000
        // ids.
        const QList<TRenamedRows::TName> batch = rows.names.mid(from, kBatchSize);
        QStringList ids;
        for (const TRenamedRows::TName& name : batch) {
            ids << QString::number(name.id);
        }
        QHash<qint64, QString> stored;
        db.ForEachRow(
            QStringLiteral("SELECT %1 AS id, %2 AS name FROM %3 WHERE %1 IN (%4)")
                .arg(BackQuoted(rows.idColumn), BackQuoted(rows.nameColumn), table,
                     ids.join(QLatin1Char(','))),
            {QStringLiteral("id"), QStringLiteral("name")},
            [&stored](const QStringList& row) { stored.insert(row[0].toLongLong(), row[1]); });
        for (const TRenamedRows::TName& name : batch) {
            // QString comparison goes code unit by code unit, so a name the collation would call
            // equal but stored differently still fails.
            if (stored.value(name.id) != name.newName) {
                throw std::runtime_error(
                    (QStringLiteral("改名未生效:") + name.oldName).toStdString());
            }
        }
    }
}

}  // namespace olvek::merge
