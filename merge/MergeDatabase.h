#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace olvek::merge {

// What a merge needs of the main partition's database connection. The merge
// builds every statement as text; all row copying happens in the server.
// Each call raises the driver's error when the statement fails.
class TMergeDatabase {
public:
    virtual ~TMergeDatabase() = default;

    virtual void ExecSQL(const QString& sql) = 0;
    // Every row's `field` read as text, in the order the database returns them.
    virtual QStringList SelectTexts(const QString& sql, const QString& field) = 0;
    // The first row's `field` as text; empty when there is no row or it is NULL.
    virtual QString SelectFirstText(const QString& sql, const QString& field) = 0;
    // Runs `sql` with its parameters :serverId (integer) and one more named
    // `valueName`, bound as text or as date-time.
    virtual void ExecForServer(const QString& sql, int serverId, const QString& valueName,
                               const QString& text) = 0;
    virtual void ExecForServer(const QString& sql, int serverId, const QString& valueName,
                               const QDateTime& when) = 0;
};

}  // namespace olvek::merge
