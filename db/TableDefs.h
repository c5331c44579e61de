#pragma once

#include <QFlags>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace olvek::db {

// The dialect-neutral kind of a column.
enum TuFieldType : std::uint8_t {
    uftAutoInc = 0,
    uftString = 1,
    uftBoolean = 2,
    uftInteger = 3,
    uftFloat = 4,
    uftDateTime = 5,
    uftBlob = 6,
    uftBigInt = 7,
    uftLargeString = 8,
};

// Only faIndex has an effect: it makes the column part of the primary key.
enum TuFieldAttribute : std::uint8_t {
    faIndex = 1 << 0,
    faNotNull = 1 << 1,
    faDistinct = 1 << 2,
    faCustomized = 1 << 3,
};
Q_DECLARE_FLAGS(TuFieldAttributes, TuFieldAttribute)
Q_DECLARE_OPERATORS_FOR_FLAGS(TuFieldAttributes)

// The database side of a field.
struct TuDataProperties {
    QString FieldName;
    TuFieldAttributes Attributes;
    TuFieldType DataType = uftAutoInc;
    std::int32_t Precision = 0;
    // The character length of a uftString column.
    std::int32_t Size = 0;
    // Case-insensitive comparison of a uftString column (SQLite only).
    bool NoCase = false;
};

// Places for the editing and display settings of a field; empty so far.
struct TuEditProperties {};
struct TuViewProperties {};

struct TuFieldDef {
    QString Name;
    TuDataProperties DataProperties;
    TuEditProperties EditProperties;
    TuViewProperties ViewProperties;
};

// The fields of a table in column order. Items stay where they are while
// more are added, so a reference from Add() stays valid.
class TuFieldDefs {
public:
    TuFieldDef& Add();
    TuFieldDef& GetItems(int index) { return *FItems.at(static_cast<std::size_t>(index)); }
    const TuFieldDef& GetItems(int index) const {
        return *FItems.at(static_cast<std::size_t>(index));
    }
    int Count() const { return static_cast<int>(FItems.size()); }

private:
    std::vector<std::unique_ptr<TuFieldDef>> FItems;
};

// A table held in memory: its name in the database, the column the
// key-based statements use, and its fields.
class TuDBTable {
public:
    TuDBTable() = default;
    explicit TuDBTable(const QString& tableName) : TableName(tableName) {}

    // Appends a field with FieldName, DataType and Size set, NoCase on,
    // Precision 0 and no attributes.
    TuFieldDef& AddField(const QString& fieldName, TuFieldType dataType, std::int32_t size);

    QString Name;
    QString TableName;
    QString KeyField;
    TuFieldDefs Fields;
};

}  // namespace olvek::db
