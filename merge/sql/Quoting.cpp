/*
 * Spells names for statement text: identifiers are back-quoted with inner back-quotes doubled, and
 * literals are single-quoted with MySQL escapes. A back-quoted qualified name can also be split
 * back into its unquoted parts.
 */
#include "merge/sql/Quoting.h"

namespace olvek::merge {

QString BackQuoted(const QString& name) {
    QString doubled = name;
    doubled.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + doubled + QLatin1Char('`');
}

QString QuoteName(const QString& name) {
    QString quoted;
    quoted.reserve(name.size() + 2);
    quoted += QLatin1Char('\'');
    for (const QChar c : name) {
        switch (c.unicode()) {
            case '\'':
                quoted += QLatin1String("\\'");
                break;
            case '\\':
                quoted += QLatin1String("\\\\");
                break;
            // NUL and 0x1A are escaped as well, as \0 and \Z, which MySQL reads inside quoted text
            // as those same characters.
            case '\0':
                quoted += QLatin1String("\\0");
                break;
            case '\n':
                quoted += QLatin1String("\\n");
                break;
            case '\r':
                quoted += QLatin1String("\\r");
                break;
            case 0x1A:
                quoted += QLatin1String("\\Z");
                break;
            default:
                quoted += c;
        }
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

QString QualifiedTableName(const QString& db, const QString& table) {
    return BackQuoted(db) + QLatin1Char('.') + BackQuoted(table);
}

QString AppendTableSuffix(const QString& name, const QString& suffix) {
    if (name.endsWith(QLatin1Char('`'))) {
        return name.chopped(1) + suffix + QLatin1Char('`');
    }
    return name + suffix;
}

QStringList TableNameParts(const QString& quoted) {
    // Starts with one empty part so that a name with no dot gives a single entry; each dot outside
    // back-quotes opens a new part.
    QStringList parts{QString()};
    bool inside = false;
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        const QChar c = quoted[i];
        if (c == QLatin1Char('`')) {
            // Inside quotes, a doubled back-quote stands for one literal back-quote, and both
            // characters are consumed: `a``b`.`c` gives a`b and c.
            if (inside && i + 1 < quoted.size() && quoted[i + 1] == QLatin1Char('`')) {
                parts.back() += c;
                ++i;
            } else {
                inside = !inside;
            }
        } else if (c == QLatin1Char('.') && !inside) {
            parts << QString();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

QString ColumnList(const QStringList& columns) {
    QStringList quoted;
    for (const QString& column : columns) {
        quoted << BackQuoted(column);
    }
    // Joined with a bare comma and no space, so a and b give `a`,`b`.
    return quoted.join(QLatin1Char(','));
}

}  // namespace olvek::merge
