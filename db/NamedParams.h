#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace olvek::db {

// A statement whose named parameters (a colon followed by letters, digits
// and underscores) were replaced by positional '?' markers, so every driver
// binds them the same way.
struct TPositionalSQL {
    QString text;
    // The distinct parameter names in order of first appearance, spelled as
    // first written; names compare without ASCII case.
    QStringList names;
    // For each '?' of `text`, in order, its index into `names`.
    QList<int> markers;
};

// Colons inside quoted texts ('...', "..."), quoted identifiers (`...`,
// [...]) and comments (--, /* */) are left alone, and so are "::" and a
// colon that no name follows. `mysqlRules` adds MySQL's lexical rules: a
// backslash escapes the next character inside quoted texts, and # starts a
// comment.
TPositionalSQL ToPositionalSQL(const QString& sql, bool mysqlRules);

}  // namespace olvek::db
