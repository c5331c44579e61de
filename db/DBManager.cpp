// The dialect-neutral part of the database manager: settings, statement
// texts built from table definitions, and the schema operations on them.

#include "db/uDBEngine.h"

#include <algorithm>

namespace olvek::db {

namespace {

// Line ends for the generated statements: CREATE TABLE joins its lines with CR LF, while UPDATE
// and INSERT place a bare CR after each assignment or list.
const QString kCR = QStringLiteral("\r");
const QString kCRLF = QStringLiteral("\r\n");

// Whether an existing column already has the kind the definition asks for.
// An auto-increment column counts as the same when it is an integer column
// that increments by itself, so an unchanged table is never altered (every
// alter of a MySQL auto-increment column would add one more UNIQUE index).
bool SameFieldType(const TUniFieldDef& column, const TuDataProperties& wanted) {
    // A uftString column matches only at the same length, so a definition Size of 50 against an
    // existing ftString column of size 40 returns false and UpdateTable alters the column. A
    // uftLargeString matches a string column of any size.
    switch (wanted.DataType) {
        case uftAutoInc:
            return column.dataType == ftInteger && column.autoIncrement;
        case uftString:
            return column.dataType == ftString && column.size == wanted.Size;
        case uftBoolean:
            return column.dataType == ftBoolean;
        case uftInteger:
            return column.dataType == ftInteger;
        case uftFloat:
            return column.dataType == ftFloat;
        case uftDateTime:
            return column.dataType == ftDateTime;
        case uftBlob:
            return column.dataType == ftBlob;
        case uftBigInt:
            return column.dataType == ftLargeint;
        case uftLargeString:
            return column.dataType == ftString;
    }
    // Reached only for a DataType outside the enum's values; false then makes UpdateTable ask for
    // an alter.
    return false;
}

const QString& NameOf(const TuFieldDef& field) {
    return field.DataProperties.FieldName;
}

}  // namespace

// Stores every setting before the provider check, so after an EDBError for udtUnkown the fields
// still hold the rejected values.
void TDBManager::Connect(const QString& provider, const QString& server, const QString& dataBase,
                         const QString& userName, const QString& password, std::int32_t port) {
    FProvider = provider;
    FPort = port;
    FDataBase = dataBase;
    FUserName = userName;
    FPassword = password;
    FServer = server;
    FDBType = ProviderToDBType(provider);
    if (FDBType == udtUnkown) {
        throw EDBError("Unkown database type.");
    }
}

bool TDBManager::ChangePassWord(const QString& /*newPassword*/) {
    return false;
}

// Wraps every name between LeftQuoteChar and RightQuoteChar, whatever the name contains.
QString TDBManager::QuoteIfNeeded(const QString& name) const {
    return QChar::fromLatin1(LeftQuoteChar()) + name + QChar::fromLatin1(RightQuoteChar());
}

// An empty type text here makes each column line just the quoted name and a space.
QString TDBManager::FieldTypeSQL(const TuFieldDef& /*field*/) const {
    return {};
}

// One line per column, a line of its own for the primary key (whose text
// starts with the comma that separates it from the last column), each line
// ended by CR LF.
QString TDBManager::CreateTableSQL(const TuDBTable& table) const {
    QStringList lines{QStringLiteral("CREATE TABLE ") + QuoteIfNeeded(table.TableName),
                      QStringLiteral("(")};
    QStringList keyColumns;
    const int count = table.Fields.Count();
    for (int i = 0; i < count; ++i) {
        const TuFieldDef& field = table.Fields.GetItems(i);
        lines << QuoteIfNeeded(NameOf(field)) + u' ' + FieldTypeSQL(field) +
                     (i + 1 < count ? QStringLiteral(",") : QString());
        if (field.DataProperties.Attributes.testFlag(faIndex)) {
            keyColumns << QStringLiteral("    ") + QuoteIfNeeded(NameOf(field));
        }
    }
    // For table T with Id marked faIndex and then Name, the lines run "CREATE TABLE", "(", Id's
    // line ending in a comma, Name's line without one, then this constraint line, whose leading
    // comma separates it from Name and which lists "    Id" inside its own CR LF parentheses, then
    // ")".
    if (!keyColumns.isEmpty()) {
        lines << QStringLiteral(",\r\nCONSTRAINT ") +
                     QuoteIfNeeded(QStringLiteral("PK_") + table.TableName) +
                     QStringLiteral(" PRIMARY KEY\r\n  (\r\n") +
                     keyColumns.join(QStringLiteral(",\r\n")) + QStringLiteral("\r\n  )");
    }
    lines << QStringLiteral(")");
    // The MySQL table options follow the closing parenthesis on a line of their own.
    if (DBType() == udtMySQL) {
        lines << QStringLiteral("ENGINE=InnoDB CHARSET=utf8");
    }
    return lines.join(kCRLF) + kCRLF;
}

QString TDBManager::SelectAllSQL(const TuDBTable& table) const {
    return QStringLiteral("SELECT * FROM ") + QuoteIfNeeded(table.TableName);
}

QString TDBManager::SelectByKeySQL(const TuDBTable& table) const {
    QString sql = SelectAllSQL(table);
    // Without a KeyField, this is the plain select of every row.
    if (!table.KeyField.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + QuoteIfNeeded(table.KeyField) + QStringLiteral("=:") +
               table.KeyField;
    }
    return sql;
}

// The parameter is named after the key field unquoted; KeyField Id gives "... WHERE <quoted
// Id>=:Id".
QString TDBManager::DeleteByKeySQL(const TuDBTable& table) const {
    return QStringLiteral("DELETE FROM ") + QuoteIfNeeded(table.TableName) +
           QStringLiteral(" WHERE ") + QuoteIfNeeded(table.KeyField) + QStringLiteral("=:") +
           table.KeyField;
}

QString TDBManager::UpdateByKeySQL(const TuDBTable& table) const {
    // Every field, the key included, is assigned. For fields A and B the text runs "UPDATE <T> SET
    // ", CR, " <A>=:A", CR, ",", " <B>=:B", CR, then " WHERE ...": each comma follows the CR of
    // the previous assignment.
    QString sql =
        QStringLiteral("UPDATE ") + QuoteIfNeeded(table.TableName) + QStringLiteral(" SET ") + kCR;
    const int count = table.Fields.Count();
    for (int i = 0; i < count; ++i) {
        const QString& name = NameOf(table.Fields.GetItems(i));
        sql += u' ' + QuoteIfNeeded(name) + QStringLiteral("=:") + name + kCR;
        if (i + 1 < count) {
            sql += u',';
        }
    }
    return sql + QStringLiteral(" WHERE ") + QuoteIfNeeded(table.KeyField) + QStringLiteral("=:") +
           table.KeyField;
}

// For fields A and B this gives "INSERT INTO <T>(<A>,<B>", CR, ") VALUES (:A,:B", CR, ")"; the
// parameter names are the unquoted field names.
QString TDBManager::InsertSQL(const TuDBTable& table) const {
    QStringList columns;
    QStringList params;
    for (int i = 0; i < table.Fields.Count(); ++i) {
        const QString& name = NameOf(table.Fields.GetItems(i));
        columns << QuoteIfNeeded(name);
        params << u':' + name;
    }
    return QStringLiteral("INSERT INTO ") + QuoteIfNeeded(table.TableName) + u'(' +
           columns.join(u',') + kCR + QStringLiteral(") VALUES (") + params.join(u',') + kCR + u')';
}

// Appends the first column of each row as text to `values` without clearing it; the query is freed
// on return.
void TDBManager::QueryValues(const QString& sqlText, QStringList& values) {
    const std::unique_ptr<TUniQuery> query = Query(sqlText);
    for (query->Open(); !query->Eof(); query->Next()) {
        values << query->Fields(0).AsString();
    }
}

// Callers pass a condition no row meets, so only the column descriptions of the result are read.
QList<TUniFieldDef> TDBManager::DescribeTable(const QString& tableName, const QString& condition) {
    const std::unique_ptr<TUniQuery> query =
        Query(QStringLiteral("SELECT * FROM ") + QuoteIfNeeded(tableName) +
              QStringLiteral(" WHERE ") + condition);
    query->Open();
    return query->FieldDefs();
}

// Succeeds or raises the driver's error, so a created table reports true
// (the driver counts no affected rows for CREATE TABLE).
bool TDBManager::CreateTable(const TuDBTable& table) {
    // An empty name or an existing table returns false without running any statement.
    if (table.TableName.isEmpty() || ContainTable(table.TableName)) {
        return false;
    }
    ExecSQL(CreateTableSQL(table));
    return true;
}

bool TDBManager::UpdateTable(const TuDBTable& table) {
    // Each defined field is looked up among the existing columns by name, ignoring ASCII case.
    // Columns that no field defines are left in place.
    const QList<TUniFieldDef> columns = DescribeTable(table.TableName, QStringLiteral("1=0"));
    bool changed = false;
    for (int i = 0; i < table.Fields.Count(); ++i) {
        const TuFieldDef& field = table.Fields.GetItems(i);
        const auto column = std::find_if(columns.begin(), columns.end(), [&](const auto& c) {
            return SameText(c.name, NameOf(field));
        });
        QString sql;
        // A missing column is added and one of another kind is altered. An empty statement is
        // skipped, as on SQLite, whose AlterFieldSQL returns nothing.
        if (column == columns.end()) {
            sql = AddFieldSQL(table, field);
        } else if (!SameFieldType(*column, field.DataProperties)) {
            sql = AlterFieldSQL(table, field);
        }
        if (!sql.isEmpty()) {
            ExecSQL(sql);
            changed = true;
        }
    }
    // True only when at least one statement ran.
    return changed;
}

bool TDBManager::AddOrUpdateTable(const TuDBTable& table) {
    if (table.TableName.isEmpty()) {
        return false;
    }
    return ContainTable(table.TableName) ? UpdateTable(table) : CreateTable(table);
}

void TDBManager::UpdateTableStructIfNeed(const TuDBTable& table) {
    // Only creates a missing table and never alters an existing one. The listed table names are
    // compared ignoring case, and CreateTable then checks ContainTable again.
    const QStringList tables = GetTables();
    const bool exists = std::any_of(tables.begin(), tables.end(), [&](const QString& name) {
        return SameText(name, table.TableName);
    });
    if (!exists) {
        CreateTable(table);
    }
}

QStringList TDBManager::GetFields(const QString& tableName) {
    QStringList names;
    // The column names in the order the driver reports them, read from an empty result.
    for (const TUniFieldDef& column : DescribeTable(tableName, QStringLiteral("1<>1"))) {
        names << column.name;
    }
    return names;
}

void TDBManager::DropTable(const QString& tableName) {
    // Runs the statement without checking first that the table exists.
    ExecSQL(QStringLiteral("DROP TABLE ") + QuoteIfNeeded(tableName));
}

}  // namespace olvek::db
