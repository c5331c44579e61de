#pragma once

#include "merge/MergeDatabase.h"

#include <QSet>
#include <QString>

namespace olvek::merge {

// Whether the server's lower_case_table_names has it compare database and
// table names ignoring letter case.
bool NamesIgnoreCase(TMergeDatabase& db);

// A database or table name as the server tells names apart.
QString ServerName(const QString& name, bool ignoreCase);

// The names of the tables and views of the connection's database, each as
// ServerName gives it.
QSet<QString> ServerTableNames(TMergeDatabase& db, bool ignoreCase);

}  // namespace olvek::merge
