/*
 * Implements the merge's database calls on a TDBManager connection. Plain statements go straight
 * to the manager. Row reads open a query and visit each row's chosen fields. Both
 * server-parameterized overloads share one helper, which binds the value and then the server id
 * before executing.
 */
#include "merge/sql/ManagerDatabase.h"

#include <vector>

namespace olvek::merge {

qint64 TManagerDatabase::ExecSQL(const QString& sql) {
    return manager_.ExecSQL(sql);
}

void TManagerDatabase::ForEachRow(const QString& sql, const QStringList& fields,
                                  const RowVisitor& visit) {
    const auto query = manager_.CreateQuery(sql);
    query->Open();
    // A field found once reads each row's value: finding it by name costs a
    // copy of the whole row description.
    std::vector<db::TUniField> columns;
    for (const QString& field : fields) {
        columns.push_back(query->FieldByName(field));
    }
    QStringList values;
    // The same list is cleared and refilled for each row and passed by reference, so a visitor
    // must copy anything it keeps after its call returns.
    for (query->First(); !query->Eof(); query->Next()) {
        values.clear();
        for (const db::TUniField& column : columns) {
            values << column.AsString();
        }
        visit(values);
    }
}

namespace {

// Runs `sql` with :serverId and one more parameter, bound by `bind`.
template <typename Bind>
void ExecWithServerId(db::TDBManager& manager, const QString& sql, int serverId,
                      const QString& valueName, Bind bind) {
    const auto query = manager.CreateQuery(sql);
    // `bind` gets the handle of the parameter named `valueName` and sets it as text or as a
    // date-time, depending on which ExecForServer overload called.
    bind(query->ParamByName(valueName));
    query->ParamByName(QStringLiteral("serverId")).SetAsInteger(serverId);
    query->Execute();
}

}  // namespace

void TManagerDatabase::ExecForServer(const QString& sql, int serverId, const QString& valueName,
                                     const QString& text) {
    ExecWithServerId(manager_, sql, serverId, valueName,
                     [&text](db::TUniParam param) { param.SetAsString(text); });
}

void TManagerDatabase::ExecForServer(const QString& sql, int serverId, const QString& valueName,
                                     const QDateTime& when) {
    ExecWithServerId(manager_, sql, serverId, valueName,
                     [&when](db::TUniParam param) { param.SetAsDateTime(when); });
}

}  // namespace olvek::merge
