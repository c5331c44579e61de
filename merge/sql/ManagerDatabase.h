/*
 * Adapts a database manager's connection to the TMergeDatabase interface. The object holds only a
 * reference to the manager, which must outlive it, and every override forwards to that manager.
 */
#pragma once

#include "db/uDBEngine.h"
#include "merge/sql/MergeDatabase.h"

namespace olvek::merge {

// The merge's statements on a database manager's connection.
class TManagerDatabase : public TMergeDatabase {
public:
    explicit TManagerDatabase(db::TDBManager& manager) : manager_(manager) {}

    qint64 ExecSQL(const QString& sql) override;
    void ForEachRow(const QString& sql, const QStringList& fields,
                    const RowVisitor& visit) override;
    void ExecForServer(const QString& sql, int serverId, const QString& valueName,
                       const QString& text) override;
    void ExecForServer(const QString& sql, int serverId, const QString& valueName,
                       const QDateTime& when) override;

private:
    db::TDBManager& manager_;
};

}  // namespace olvek::merge
