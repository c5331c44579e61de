#pragma once

#include "merge/sql/TransactionBound.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace olvek::merge {

// What a merge needs of the main partition's database connection. The merge
// builds every statement as text; all row copying happens in the server.
// Each call raises the driver's error when the statement fails.
class TMergeDatabase {
public:
    virtual ~TMergeDatabase() = default;

    // Returns the number of rows the statement changed or inserted.
    virtual qint64 ExecSQL(const QString& sql) = 0;
    // Calls `visit` with every row's `fields` read as text, in the order the
    // database returns them; a NULL value reads as a null QString. Rows are
    // not kept, so large name lists can be read without holding them twice.
    using RowVisitor = std::function<void(const QStringList& values)>;
    virtual void ForEachRow(const QString& sql, const QStringList& fields,
                            const RowVisitor& visit) = 0;
    // Runs `sql` with its parameters :serverId (integer) and one more named
    // `valueName`, bound as text or as date-time.
    virtual void ExecForServer(const QString& sql, int serverId, const QString& valueName,
                               const QString& text) = 0;
    virtual void ExecForServer(const QString& sql, int serverId, const QString& valueName,
                               const QDateTime& when) = 0;

    // Every row's `field` as text.
    QStringList SelectTexts(const QString& sql, const QString& field);
    // The first row's `field` as text; empty when there is no row or it is NULL.
    QString SelectFirstText(const QString& sql, const QString& field);
    // The number of rows of `table`, named as a statement names it.
    qint64 CountRows(const QString& table);
    // What one transaction on this connection may write: read from the server
    // the first time it is asked for, as the server's limits stay for a run.
    const TTransactionBound& TransactionBound();

private:
    std::optional<TTransactionBound> transactionBound_;
};

}  // namespace olvek::merge
