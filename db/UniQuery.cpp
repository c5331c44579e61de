/*
 * Runs statements on a TUniConnection through Qt's QSqlQuery. SetSQL turns named-parameter text
 * into a positional statement with one value slot per distinct name. ParamByName returns a
 * TUniParam that writes into that slot, and Open or Execute binds the slots and runs the
 * statement. A prepared statement is tied to the connection's open count. TUniField reads a column
 * of whatever row the query currently stands on.
 */
#include "db/UniQuery.h"

#include "db/DriverError.h"
#include "db/UniConnection.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>

namespace olvek::db {

namespace {

// MySQL sessions run in utf8mb4, whose column lengths count four bytes per
// character.
constexpr int kMySQLBytesPerChar = 4;

TUniFieldDef Describe(const QSqlField& field, TuDBType dialect) {
    TUniFieldDef def;
    def.name = field.name();
    def.autoIncrement = field.isAutoValue();
    const int length = static_cast<int>(field.length());
    switch (field.metaType().id()) {
        case QMetaType::QString:
            def.dataType = ftString;
            // With four bytes per character, a MySQL length of 200 gives 200 / 4 = 50; -1
            // (unknown) stays -1, and other dialects keep the driver's number.
            def.size = (length >= 0 && dialect == udtMySQL) ? length / kMySQLBytesPerChar : length;
            break;
        case QMetaType::Bool:
            def.dataType = ftBoolean;
            break;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            // MySQL's boolean column is a tinyint of display width 1.
            def.dataType = length == 1 ? ftBoolean : ftInteger;
            break;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
            def.dataType = ftInteger;
            break;
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            def.dataType = ftLargeint;
            break;
        case QMetaType::Float:
        case QMetaType::Double:
            def.dataType = ftFloat;
            break;
        case QMetaType::QDate:
        case QMetaType::QTime:
        case QMetaType::QDateTime:
            def.dataType = ftDateTime;
            break;
        case QMetaType::QByteArray:
            def.dataType = ftBlob;
            break;
        default:
            def.dataType = ftUnknown;
            break;
    }
    return def;
}

}  // namespace

void TUniParam::SetAsString(const QString& value) {
    // An empty value is stored as a non-null empty string, so only Clear produces NULL.
    FValue = value.isNull() ? QStringLiteral("") : value;
}

void TUniParam::SetAsInteger(std::int32_t value) {
    FValue = value;
}

void TUniParam::SetAsLargeInt(std::int64_t value) {
    FValue = static_cast<qlonglong>(value);
}

void TUniParam::SetAsWord(std::uint16_t value) {
    FValue = static_cast<int>(value);
}

void TUniParam::SetAsByte(std::uint8_t value) {
    FValue = static_cast<int>(value);
}

// Bound as 0 or 1: Qt's MySQL driver would send a bool as the text "true",
// which a strict session refuses for an integer column.
void TUniParam::SetAsBoolean(bool value) {
    FValue = value ? 1 : 0;
}

void TUniParam::SetAsDateTime(const QDateTime& value) {
    FValue = value;
}

void TUniParam::SetAsFloat(double value) {
    FValue = value;
}

void TUniParam::SetBlobData(const QByteArray& bytes) {
    FValue = bytes.isNull() ? QByteArray("") : bytes;
}

void TUniParam::Clear() {
    FValue = QVariant();
}

QVariant TUniField::Value() const {
    // The value is read at call time from the query's current row; when the query is before the
    // first row or past the last, the result is an invalid variant.
    return FQuery.isValid() ? FQuery.value(FIndex) : QVariant();
}

QString TUniField::FieldName() const {
    return FQuery.record().fieldName(FIndex);
}

bool TUniField::IsNull() const {
    // A query that stands on no record counts as NULL here, so every accessor returns its empty or
    // zero value.
    return !FQuery.isValid() || FQuery.isNull(FIndex);
}

QString TUniField::AsString() const {
    return IsNull() ? QString() : Value().toString();
}

std::int32_t TUniField::AsInteger() const {
    return static_cast<std::int32_t>(AsLargeInt());
}

std::int64_t TUniField::AsLargeInt() const {
    return IsNull() ? 0 : Value().toLongLong();
}

bool TUniField::AsBoolean() const {
    return !IsNull() && Value().toBool();
}

QDateTime TUniField::AsDateTime() const {
    return IsNull() ? QDateTime() : Value().toDateTime();
}

double TUniField::AsFloat() const {
    return IsNull() ? 0.0 : Value().toDouble();
}

QByteArray TUniField::AsBytes() const {
    return IsNull() ? QByteArray() : Value().toByteArray();
}

TUniQuery::TUniQuery(TUniConnection& connection) : FConnection(connection) {}

void TUniQuery::SetSQL(const QString& sql) {
    // Dropping the old query and zeroing FPreparedIn makes the next run prepare the new text.
    FQuery = QSqlQuery();
    FFieldCount = 0;
    FPreparedIn = 0;
    FEof = true;
    FSQL = sql;
    // Each entry of markers holds an index into names, so one named value can fill several
    // positions.
    FStatement = ToPositionalSQL(sql, FConnection.Dialect() == udtMySQL);
    FParams = QList<QVariant>(FStatement.names.size());
}

TUniParam TUniQuery::ParamByName(const QString& name) {
    for (qsizetype i = 0; i < FStatement.names.size(); ++i) {
        if (SameText(FStatement.names[i], name)) {
            // The parameter refers to a slot in FParams and is valid only until SetSQL rebuilds
            // the list.
            return TUniParam(FParams[i]);
        }
    }
    throw EDBError(QStringLiteral("Parameter '%1' not found").arg(name).toStdString());
}

// A statement with parameters is prepared once and run again with new values
// until its text changes or the connection reopens. Any other run gets a
// fresh Qt query, so no statement handle outlives a reconnect.
void TUniQuery::Run() {
    // Eof is set first, so a run that raises leaves the query reporting no rows.
    FEof = true;
    if (!FConnection.Connected()) {
        throw EDBError(FConnection.ClosedReason().toStdString());
    }
    bool ok = false;
    if (FStatement.markers.isEmpty()) {
        FQuery = QSqlQuery(FConnection.Database());
        ok = FQuery.exec(FSQL);
    } else {
        // Example: a statement prepared under open count 3 is prepared again once a reopen makes
        // the count 4; zero never matches, since a successful Open makes the count at least 1.
        if (FPreparedIn != FConnection.OpenCount()) {
            FQuery = QSqlQuery(FConnection.Database());
            if (!FQuery.prepare(FStatement.text)) {
                FConnection.RaiseError(FQuery.lastError());
            }
            FPreparedIn = FConnection.OpenCount();
        }
        for (int i = 0; i < FStatement.markers.size(); ++i) {
            FQuery.bindValue(i, FParams[FStatement.markers[i]]);
        }
        ok = FQuery.exec();
    }
    if (!ok) {
        // After a failure, the next run prepares afresh instead of reusing the handle that just
        // failed.
        FPreparedIn = 0;
        FFieldCount = 0;
        FConnection.RaiseError(FQuery.lastError());
    }
    // Counted once: the driver builds the whole row description to count it,
    // and a reader asks for every field of every row.
    FFieldCount = FQuery.isSelect() ? static_cast<int>(FQuery.record().count()) : 0;
}

void TUniQuery::Open() {
    Run();
    First();
}

void TUniQuery::Execute() {
    Run();
}

int TUniQuery::RowsAffected() const {
    return FQuery.numRowsAffected();
}

int TUniQuery::RecordCount() {
    if (!FQuery.isActive() || !FQuery.isSelect()) {
        return 0;
    }
    // Without the driver's row count, the count comes from the last row's index, so a last row at
    // 9 gives 10, and the cursor is then moved back.
    if (FQuery.driver()->hasFeature(QSqlDriver::QuerySize)) {
        return FQuery.size();
    }
    const int position = FQuery.at();
    const int count = FQuery.last() ? FQuery.at() + 1 : 0;
    if (position >= 0) {
        FQuery.seek(position);
    } else if (count > 0) {
        FQuery.next();  // back past the end, where Eof left it
    }
    return count;
}

void TUniQuery::First() {
    // Eof is true for a statement with no result set or with an empty one.
    FEof = !(FQuery.isActive() && FQuery.isSelect() && FQuery.first());
}

void TUniQuery::Next() {
    if (!FEof) {
        FEof = !FQuery.next();
    }
}

int TUniQuery::FieldCount() const {
    return FFieldCount;
}

TUniField TUniQuery::Fields(int index) const {
    // Bounds use the count cached by the last run, which is 0 after a non-select or failed run, so
    // any index raises in those cases.
    if (index < 0 || index >= FieldCount()) {
        throw EDBError(QStringLiteral("Field index %1 out of range").arg(index).toStdString());
    }
    return TUniField(FQuery, index);
}

TUniField TUniQuery::FieldByName(const QString& name) const {
    const int index = static_cast<int>(FQuery.record().indexOf(name));
    if (index < 0) {
        throw EDBError(QStringLiteral("Field '%1' not found").arg(name).toStdString());
    }
    return TUniField(FQuery, index);
}

QList<TUniFieldDef> TUniQuery::FieldDefs() const {
    const QSqlRecord record = FQuery.record();
    QList<TUniFieldDef> defs;
    for (int i = 0; i < record.count(); ++i) {
        defs << Describe(record.field(i), FConnection.Dialect());
    }
    return defs;
}

void TUniTable::SetTableName(const QString& tableName) {
    FTableName = tableName;
    const QSqlDriver* driver = Connection().Database().driver();
    // The driver quotes the name in its own dialect, so a name with blanks or a keyword still
    // works.
    SetSQL(QStringLiteral("SELECT * FROM ") +
           driver->escapeIdentifier(tableName, QSqlDriver::TableName));
}

}  // namespace olvek::db
