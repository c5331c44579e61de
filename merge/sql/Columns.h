#pragma once

#include "merge/sql/MergeDatabase.h"

#include <QString>
#include <QStringList>

namespace olvek::merge {

// The column names of `table` (a qualified name), in the table's order.
QStringList ColumnNames(TMergeDatabase& db, const QString& table);

// The column names the rename-log script creates, in its order.
QStringList ScriptColumnNames(const QString& script);

}  // namespace olvek::merge
