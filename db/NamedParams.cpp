/*
 * Rewrites a statement with named parameters into '?' markers in one left-to-right scan. Quoted
 * texts, quoted identifiers and comments are each copied whole from their start to the end that
 * SkipQuoted or SkipComment finds. A colon followed by name characters becomes '?' and records the
 * index of its name. NameIndex merges repeated names, so one name may map to several markers.
 */
#include "db/NamedParams.h"

#include "db/uDBTypes.h"

namespace olvek::db {

namespace {

// Only ASCII letters, digits and underscore count, so a colon before a non-ASCII letter stays
// text.
bool IsNameChar(QChar c) {
    return c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber());
}

// The end of the quoted text or identifier that starts at `start`, where
// `close` ends it; a doubled `close` stands for itself.
qsizetype SkipQuoted(const QString& sql, qsizetype start, QChar close, bool backslashEscapes) {
    qsizetype i = start + 1;
    while (i < sql.size()) {
        const QChar c = sql[i];
        // A backslash skips itself and the next character, so \' does not close the text. An
        // unterminated quote runs to the end of the statement.
        if (backslashEscapes && c == u'\\') {
            i += 2;
        } else if (c == close) {
            if (i + 1 < sql.size() && sql[i + 1] == close) {
                i += 2;
            } else {
                return i + 1;
            }
        } else {
            ++i;
        }
    }
    return sql.size();
}

// The end of the comment that starts at `start`, or `start` when none does.
qsizetype SkipComment(const QString& sql, qsizetype start, bool mysqlRules) {
    const QStringView rest = QStringView(sql).mid(start);
    if (rest.startsWith(u"--") || (mysqlRules && rest.startsWith(u"#"))) {
        // The newline itself stays outside the comment and is copied as ordinary text.
        const qsizetype end = sql.indexOf(u'\n', start);
        return end < 0 ? sql.size() : end;
    }
    if (rest.startsWith(u"/*")) {
        const qsizetype end = sql.indexOf(u"*/", start + 2);
        return end < 0 ? sql.size() : end + 2;
    }
    return start;
}

int NameIndex(QStringList& names, const QString& name) {
    for (int i = 0; i < names.size(); ++i) {
        if (SameText(names[i], name)) {
            return i;
        }
    }
    names << name;
    return static_cast<int>(names.size() - 1);
}

}  // namespace

TPositionalSQL ToPositionalSQL(const QString& sql, bool mysqlRules) {
    TPositionalSQL result;
    result.text.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        qsizetype next = i + 1;
        if (c == u'\'' || c == u'"') {
            next = SkipQuoted(sql, i, c, mysqlRules);
        } else if (c == u'`') {
            next = SkipQuoted(sql, i, c, false);
        } else if (c == u'[') {
            next = SkipQuoted(sql, i, u']', false);
        } else if (const qsizetype end = SkipComment(sql, i, mysqlRules); end > i) {
            next = end;
        } else if (c == u':' && i + 1 < sql.size() && sql[i + 1] == u':') {
            next = i + 2;
        } else if (c == u':' && i + 1 < sql.size() && IsNameChar(sql[i + 1])) {
            qsizetype end = i + 1;
            while (end < sql.size() && IsNameChar(sql[end])) {
                ++end;
            }
            // For ":a, :B, :a" the text becomes "?, ?, ?", the names [a, B] and the markers [0, 1,
            // 0].
            result.markers << NameIndex(result.names, sql.mid(i + 1, end - i - 1));
            result.text += u'?';
            i = end;
            continue;
        }
        result.text += QStringView(sql).mid(i, next - i);
        i = next;
    }
    return result;
}

}  // namespace olvek::db
