// What differs between SQLite, MySQL and SQL Server: quotes (in the header),
// column changes and connection options.

#include "db/uDBEngine.h"

#include <QDir>

namespace olvek::db {

namespace {

QString ColumnSQL(const TDBManager& manager, const TuFieldDef& field) {
    return manager.QuoteIfNeeded(field.DataProperties.FieldName) + u' ' +
           manager.FieldTypeSQL(field);
}

}  // namespace

// --- SQLite ---

TSQLiteDBManager::TSQLiteDBManager() {
    SetDBType(udtSQLite);
}

QString TSQLiteDBManager::AddFieldSQL(const TuDBTable& table, const TuFieldDef& field) const {
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
        .arg(QuoteIfNeeded(table.TableName), ColumnSQL(*this, field));
}

QString TSQLiteDBManager::DropFieldSQL(const TuDBTable&, const TuFieldDef&) const {
    return {};
}

QString TSQLiteDBManager::AlterFieldSQL(const TuDBTable&, const TuFieldDef&) const {
    return {};
}

bool TSQLiteDBManager::CreateDataBase(const QString&) {
    return true;
}

bool TSQLiteDBManager::ContainDataBase(const QString&) {
    return true;
}

bool TSQLiteDBManager::ChangePassWord(const QString&) {
    if (!Connected()) {
        return false;
    }
    throw EDBError("Cannot encrypt the SQLite database: Qt's SQLite driver has no encryption.");
}

// The file itself is created by the driver when it opens. An encryption key
// cannot be honoured, and opening the file unencrypted instead would store
// the data in the clear, so a password refuses the connection.
void TSQLiteDBManager::SetSpecificOptions() {
    if (!Password().isEmpty()) {
        throw EDBError(
            "Cannot open an encrypted SQLite database: Qt's SQLite driver has no encryption "
            "(connect with an empty password).");
    }
    const QString& path = DataBase();
    const qsizetype delimiter = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString folder = path.left(delimiter + 1);
    if (!folder.isEmpty() && !QDir(folder).exists() && !QDir().mkpath(folder)) {
        throw EDBError(QStringLiteral("Cannot create the folder %1").arg(folder).toStdString());
    }
    Connection().SetConnectOptions(QStringLiteral("QSQLITE_ENABLE_SHARED_CACHE"));
}

// --- MySQL ---

TMySQLDBManager::TMySQLDBManager() {
    SetDBType(udtMySQL);
}

QString TMySQLDBManager::AddFieldSQL(const TuDBTable& table, const TuFieldDef& field) const {
    return QStringLiteral("ALTER TABLE %1 ADD %2")
        .arg(QuoteIfNeeded(table.TableName), ColumnSQL(*this, field));
}

QString TMySQLDBManager::DropFieldSQL(const TuDBTable& table, const TuFieldDef& field) const {
    return QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
        .arg(QuoteIfNeeded(table.TableName), QuoteIfNeeded(field.DataProperties.FieldName));
}

QString TMySQLDBManager::AlterFieldSQL(const TuDBTable& table, const TuFieldDef& field) const {
    const QString column = QuoteIfNeeded(field.DataProperties.FieldName);
    return QStringLiteral("ALTER TABLE %1 CHANGE %2 %3 %4")
        .arg(QuoteIfNeeded(table.TableName), column, column, FieldTypeSQL(field));
}

// Text travels as UTF-8 (utf8mb4 holds every character). The strict mode
// makes a value that does not fit its column an error instead of a silently
// cut or changed value; the server's own modes stay on beside it, except
// NO_BACKSLASH_ESCAPES: names written into statements escape a backslash as
// two, which that mode would store as two.
void TMySQLDBManager::SetSpecificOptions() {
    Connection().AddSessionStatement(QStringLiteral("SET NAMES utf8mb4"));
    Connection().AddSessionStatement(
        QStringLiteral("SET SESSION sql_mode = REPLACE(CONCAT_WS(',', 'STRICT_ALL_TABLES', "
                       "NULLIF(@@GLOBAL.sql_mode, '')), 'NO_BACKSLASH_ESCAPES', '')"));
}

// --- SQL Server ---

TMSSQLDBManager::TMSSQLDBManager() {
    SetDBType(udtMSSQL);
}

QString TMSSQLDBManager::AddFieldSQL(const TuDBTable& table, const TuFieldDef& field) const {
    return QStringLiteral("ALTER TABLE %1 ADD %2")
        .arg(QuoteIfNeeded(table.TableName), ColumnSQL(*this, field));
}

QString TMSSQLDBManager::DropFieldSQL(const TuDBTable& table, const TuFieldDef& field) const {
    return QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
        .arg(QuoteIfNeeded(table.TableName), QuoteIfNeeded(field.DataProperties.FieldName));
}

QString TMSSQLDBManager::AlterFieldSQL(const TuDBTable& table, const TuFieldDef& field) const {
    return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2")
        .arg(QuoteIfNeeded(table.TableName), ColumnSQL(*this, field));
}

}  // namespace olvek::db
