/*
 * Builds table definitions in memory: the field list creates entries, and AddField fills one in.
 */
#include "db/TableDefs.h"

namespace olvek::db {

TuFieldDef& TuFieldDefs::Add() {
    // Each field gets its own allocation, so references returned earlier survive vector growth.
    FItems.push_back(std::make_unique<TuFieldDef>());
    return *FItems.back();
}

TuFieldDef& TuDBTable::AddField(const QString& fieldName, TuFieldType dataType, std::int32_t size) {
    TuFieldDef& field = Fields.Add();
    field.DataProperties.FieldName = fieldName;
    field.DataProperties.DataType = dataType;
    field.DataProperties.Size = size;
    field.DataProperties.Precision = 0;
    field.DataProperties.NoCase = true;
    return field;
}

}  // namespace olvek::db
