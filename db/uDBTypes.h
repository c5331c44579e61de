#pragma once

#include <QString>

#include <cstdint>

namespace olvek::db {

// The SQL dialect of a database manager and of its connection.
enum TuDBType : std::uint8_t { udtUnkown = 0, udtSQLite = 1, udtMySQL = 2, udtMSSQL = 3 };

// "MySQL" -> udtMySQL, "SQL Server" -> udtMSSQL, "SQLite" -> udtSQLite, compared
// case-insensitively over ASCII letters and otherwise exactly (no trimming);
// anything else -> udtUnkown.
TuDBType ProviderToDBType(const QString& provider);

// Whether two texts are equal when ASCII letters are compared without case.
// Other characters must match exactly, so the result never depends on a locale.
bool SameText(const QString& a, const QString& b);

}  // namespace olvek::db
