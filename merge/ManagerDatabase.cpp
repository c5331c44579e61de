/*
 * Adapts the manager connection to the calls a merge makes. Each query is created from the
 * statement text. ForEachRow passes the visitor each row's values in the order of `fields`, giving
 * an empty text for NULL. Both ExecForServer overloads bind :serverId plus one named value before
 * executing.
 */
#include "merge/ManagerDatabase.h"

namespace olvek::merge {

void TManagerDatabase::ExecSQL(const QString& sql) {
    manager_.ExecSQL(sql);
}

void TManagerDatabase::ForEachRow(const QString& sql, const QStringList& fields,
                                  const RowVisitor& visit) {
    const auto query = manager_.CreateQuery(sql);
    query->Open();
    QStringList values;
    for (query->First(); !query->Eof(); query->Next()) {
        // The same list is cleared and refilled for every row, so it holds only the current row's
        // values when the visitor is called.
        values.clear();
        for (const QString& field : fields) {
            const db::TUniField column = query->FieldByName(field);
            values << (column.IsNull() ? QString() : column.AsString());
        }
        visit(values);
    }
}

void TManagerDatabase::ExecForServer(const QString& sql, int serverId, const QString& valueName,
                                     const QString& text) {
    const auto query = manager_.CreateQuery(sql);
    query->ParamByName(valueName).SetAsString(text);
    query->ParamByName(QStringLiteral("serverId")).SetAsInteger(serverId);
    query->Execute();
}

void TManagerDatabase::ExecForServer(const QString& sql, int serverId, const QString& valueName,
                                     const QDateTime& when) {
    const auto query = manager_.CreateQuery(sql);
    query->ParamByName(valueName).SetAsDateTime(when);
    query->ParamByName(QStringLiteral("serverId")).SetAsInteger(serverId);
    query->Execute();
}

}  // namespace olvek::merge
