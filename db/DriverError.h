#pragma once

#include "db/EDBError.h"

#include <QSqlError>

namespace olvek::db {

// The driver's own message: the database's text where there is one (what
// the server said), otherwise Qt's driver text ("Driver not loaded", ...).
inline QString DriverMessage(const QSqlError& error) {
    return error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
}

[[noreturn]] inline void RaiseDriverError(const QSqlError& error) {
    throw EDBError(DriverMessage(error).toStdString());
}

}  // namespace olvek::db
