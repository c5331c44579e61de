#include "merge/sql/ChunkKey.h"

#include "merge/sql/Quoting.h"

#include <QHash>

#include <stdexcept>

namespace olvek::merge {

namespace {

// How a key column's value is read (%1: the column) and made a literal again
// (before and after the text read; {charset} and {collation} stand for the
// column's), by the column's type.
struct TLiteralForm {
    const char* types;  // separated by blanks
    const char* read;
    const char* before;
    const char* after;
};
constexpr TLiteralForm kLiteralForms[] = {
    // Texts in their column's character set and collation: a bare
    // hexadecimal literal would compare as bytes.
    {"char varchar tinytext text mediumtext longtext", "HEX(%1)", "_{charset} X'",
     "' COLLATE {collation}"},
    {"binary varbinary tinyblob blob mediumblob longblob", "HEX(%1)", "X'", "'"},
    // The server's own digits; FLOAT and DOUBLE as doubles, with every digit
    // it takes to give back the same value (a FLOAT's own text has six).
    {"tinyint smallint mediumint int bigint decimal year", "CAST(%1 AS CHAR)", "", ""},
    {"float double", "CAST(%1 + 0e0 AS CHAR)", "", ""},
    // The number the server orders them by: the member's position, the bits.
    {"enum set bit", "CAST(%1 + 0 AS CHAR)", "", ""},
    // A text the server reads back as the column's type (a TIMESTAMP in the
    // session's time zone).
    {"date datetime timestamp time", "CAST(%1 AS CHAR)", "'", "'"},
};

// "int" of "int(10) unsigned", as SHOW COLUMNS gives a column's type.
QString BaseType(const QString& type) {
    qsizetype end = 0;
    while (end < type.size() && type[end].isLetter()) {
        ++end;
    }
    return type.left(end).toLower();
}

const TLiteralForm* FormOf(const QString& type) {
    for (const TLiteralForm& form : kLiteralForms) {
        if (QString::fromLatin1(form.types).split(QLatin1Char(' ')).contains(type)) {
            return &form;
        }
    }
    return nullptr;
}

}  // namespace

// SHOW KEYS and SHOW COLUMNS name the table as statements do, whatever the
// server's rules for the letter case of names.
TChunkKey TChunkKey::Of(TMergeDatabase& db, const QString& table) {
    const QStringList key =
        db.SelectTexts(QStringLiteral("SHOW KEYS FROM %1 WHERE Key_name = 'PRIMARY'").arg(table),
                       QStringLiteral("Column_name"));
    if (key.isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("数据表 %1 没有主键,无法分批复制").arg(table).toStdString());
    }
    QHash<QString, QStringList> columns;  // type and collation, by name
    db.ForEachRow(QStringLiteral("SHOW FULL COLUMNS FROM %1").arg(table),
                  {QStringLiteral("Field"), QStringLiteral("Type"), QStringLiteral("Collation")},
                  [&columns](const QStringList& row) { columns.insert(row[0], row.mid(1)); });
    TChunkKey chunkKey;
    for (const QString& name : key) {
        const QString type = BaseType(columns.value(name).value(0));
        const QString collation = columns.value(name).value(1);
        const TLiteralForm* form = FormOf(type);
        if (form == nullptr) {
            throw std::runtime_error(QStringLiteral("数据表 %1 的主键列 %2 的类型 %3 无法分批复制")
                                         .arg(table, name, type)
                                         .toStdString());
        }
        // A collation's name starts with its character set's.
        const auto literalPart = [&collation](const char* text) {
            return QString::fromLatin1(text)
                .replace(QLatin1String("{charset}"), collation.section(QLatin1Char('_'), 0, 0))
                .replace(QLatin1String("{collation}"), collation);
        };
        chunkKey.columns_.append({name, QString::fromLatin1(form->read).arg(BackQuoted(name)),
                                  literalPart(form->before), literalPart(form->after)});
    }
    return chunkKey;
}

QString TChunkKey::Order(const QString& prefix, const QString& direction) const {
    QStringList columns;
    for (const TColumn& column : columns_) {
        columns << prefix + BackQuoted(column.name) + direction;
    }
    return columns.join(QLatin1Char(','));
}

QStringList TChunkKey::Read(TMergeDatabase& db, const QString& from) const {
    QStringList reads;
    QStringList fields;
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        fields << QStringLiteral("k%1").arg(i);
        reads << columns_[i].read + QStringLiteral(" AS ") + fields.back();
    }
    QStringList values;
    db.ForEachRow(QStringLiteral("SELECT %1 FROM %2").arg(reads.join(QLatin1Char(',')), from),
                  fields, [&](const QStringList& row) {
                      if (!values.isEmpty()) {
                          return;
                      }
                      for (qsizetype i = 0; i < columns_.size(); ++i) {
                          values << columns_[i].before + row[i] + columns_[i].after;
                      }
                  });
    return values;
}

QString TChunkKey::Beyond(const QStringList& values) const {
    return Compared(values, ">");
}

QString TChunkKey::UpTo(const QStringList& values) const {
    return Compared(values, "<=");
}

QString TChunkKey::Compared(const QStringList& values, const char* op, qsizetype from) const {
    const QString column = BackQuoted(columns_[from].name);
    const QString& value = values[from];
    const QString last = QStringLiteral("%1 %2 %3").arg(column, QLatin1String(op), value);
    if (from + 1 == columns_.size()) {
        return last;
    }
    const QString strict = QLatin1String(op[0] == '>' ? ">" : "<");
    return QStringLiteral("(%1 %2 %3 OR (%1 = %3 AND %4))")
        .arg(column, strict, value, Compared(values, op, from + 1));
}

}  // namespace olvek::merge
