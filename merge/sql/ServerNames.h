#pragma once

#include "merge/sql/MergeDatabase.h"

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

// Drops `table` (named as QualifiedTableName or BackQuoted gives it; a bare
// name is in the connection's database) when it is there. A table that is
// not there is never named in a DROP: a login without DROP may still make
// and fill tables it never has to drop.
void DropTableIfPresent(TMergeDatabase& db, const QString& table);

}  // namespace olvek::merge
