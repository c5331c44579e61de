#pragma once

#include <QString>
#include <QStringList>

namespace olvek::merge {

// Names and texts as statements spell them.

// A single-quoted SQL text literal that carries `name` unchanged: quotes,
// backslashes and control characters that MySQL would read specially are
// escaped.
QString QuoteName(const QString& name);
// `name`, with any back-quote inside it doubled.
QString BackQuoted(const QString& name);
// `db`.`table`, with any back-quote inside a name doubled.
QString QualifiedTableName(const QString& db, const QString& table);
// The suffix goes inside a closing back-quote: `d`.`players_2` + "_temp"
// gives `d`.`players_2_temp`; a bare name just gets the suffix.
QString AppendTableSuffix(const QString& name, const QString& suffix);

// The names in a back-quoted table name, each unquoted: the database and the
// table for "`d`.`t`", the table alone for "`t`".
QStringList TableNameParts(const QString& quoted);

// `columns` back-quoted and joined, for a statement's column list.
QString ColumnList(const QStringList& columns);

}  // namespace olvek::merge
