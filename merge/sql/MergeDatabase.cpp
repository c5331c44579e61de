/*
 * Builds the text readers and the row count on ForEachRow alone, and caches the connection's
 * transaction bound after the first call reads it.
 */
#include "merge/sql/MergeDatabase.h"

namespace olvek::merge {

QStringList TMergeDatabase::SelectTexts(const QString& sql, const QString& field) {
    QStringList texts;
    ForEachRow(sql, {field}, [&texts](const QStringList& values) { texts << values.front(); });
    return texts;
}

QString TMergeDatabase::SelectFirstText(const QString& sql, const QString& field) {
    QString first;
    bool seen = false;
    // Every row is still visited, but only the first row's value is kept. `seen` stops a NULL
    // first value from being replaced by a later row's value.
    ForEachRow(sql, {field}, [&](const QStringList& values) {
        if (!seen) {
            first = values.front();
            seen = true;
        }
    });
    return first;
}

qint64 TMergeDatabase::CountRows(const QString& table) {
    return SelectFirstText(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(table),
                           QStringLiteral("n"))
        .toLongLong();
}

const TTransactionBound& TMergeDatabase::TransactionBound() {
    if (!transactionBound_) {
        transactionBound_ = ReadTransactionBound(*this);
    }
    return *transactionBound_;
}

}  // namespace olvek::merge
