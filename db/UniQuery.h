#pragma once

#include "db/NamedParams.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdint>

namespace olvek::db {

class TUniConnection;
class TUniQuery;

// What the driver reports of a result column, in the driver's own kinds.
enum TFieldDataType : std::uint8_t {
    ftUnknown,
    ftString,
    ftBoolean,
    ftInteger,
    ftLargeint,
    ftFloat,
    ftDateTime,
    ftBlob,
};

struct TUniFieldDef {
    QString name;
    TFieldDataType dataType = ftUnknown;
    // Characters of a text column; -1 when the driver does not say.
    int size = -1;
    bool autoIncrement = false;
};

// One named parameter of a query, set by kind. Text and blob values are
// never NULL (an empty value stays empty); Clear() sets NULL.
class TUniParam {
public:
    void SetAsString(const QString& value);
    void SetAsInteger(std::int32_t value);
    void SetAsLargeInt(std::int64_t value);
    void SetAsWord(std::uint16_t value);
    void SetAsByte(std::uint8_t value);
    void SetAsBoolean(bool value);
    void SetAsDateTime(const QDateTime& value);
    void SetAsFloat(double value);
    void SetBlobData(const QByteArray& bytes);
    void Clear();

private:
    friend class TUniQuery;
    explicit TUniParam(QVariant& value) : FValue(value) {}
    QVariant& FValue;
};

// One column of the current record. A NULL reads as the empty or zero value
// of the kind asked for.
class TUniField {
public:
    QString FieldName() const;
    bool IsNull() const;
    QString AsString() const;
    std::int32_t AsInteger() const;
    std::int64_t AsLargeInt() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    double AsFloat() const;
    QByteArray AsBytes() const;

private:
    friend class TUniQuery;
    TUniField(const QSqlQuery& query, int index) : FQuery(query), FIndex(index) {}
    QVariant Value() const;
    const QSqlQuery& FQuery;
    const int FIndex;
};

// A statement on a connection: parameters bound by name, then opened (rows)
// or executed (no rows). Driver errors raise EDBError with the driver's
// message. The connection must outlive the query.
class TUniQuery {
public:
    explicit TUniQuery(TUniConnection& connection);
    TUniQuery(const TUniQuery&) = delete;
    TUniQuery& operator=(const TUniQuery&) = delete;

    // Sets the statement; parameters are written as a colon and the name.
    // All parameter values are reset to NULL.
    void SetSQL(const QString& sql);
    const QString& SQL() const { return FSQL; }

    // The parameter of that name (ASCII case ignored); EDBError when the
    // statement has none of that name.
    TUniParam ParamByName(const QString& name);
    const QStringList& ParamNames() const { return FStatement.names; }

    // Runs the statement and moves to its first record.
    void Open();
    // Runs a statement that returns no rows.
    void Execute();
    // Rows changed by the last run (-1 when the driver cannot tell).
    int RowsAffected() const;

    int RecordCount();
    void First();
    void Next();
    bool Eof() const { return FEof; }

    int FieldCount() const;
    TUniField Fields(int index) const;
    // EDBError when the result has no column of that name.
    TUniField FieldByName(const QString& name) const;
    QList<TUniFieldDef> FieldDefs() const;

protected:
    TUniConnection& Connection() const { return FConnection; }

private:
    void Run();

    TUniConnection& FConnection;
    QString FSQL;
    TPositionalSQL FStatement;
    QList<QVariant> FParams;
    QSqlQuery FQuery;
    // The connection's open count when FQuery was prepared; 0 when it is not.
    quint64 FPreparedIn = 0;
    int FFieldCount = 0;  // of the last result
    bool FEof = true;
};

// A whole table, opened as a query of all its rows.
class TUniTable : public TUniQuery {
public:
    using TUniQuery::TUniQuery;
    void SetTableName(const QString& tableName);
    const QString& TableName() const { return FTableName; }

private:
    QString FTableName;
};

}  // namespace olvek::db
