#include "merge/sql/Columns.h"

#include <QRegularExpression>

namespace olvek::merge {

QStringList ColumnNames(TMergeDatabase& db, const QString& table) {
    return db.SelectTexts(QStringLiteral("SHOW COLUMNS FROM %1").arg(table),
                          QStringLiteral("Field"));
}

QStringList ScriptColumnNames(const QString& script) {
    // A column's line starts with its back-quoted name; the keys' lines do not.
    static const QRegularExpression kColumn(QStringLiteral("^\\s*`((?:[^`]|``)+)`\\s+\\w"),
                                            QRegularExpression::MultilineOption);
    QStringList names;
    for (auto match = kColumn.globalMatch(script); match.hasNext();) {
        names << match.next().captured(1).replace(QLatin1String("``"), QLatin1String("`"));
    }
    return names;
}

}  // namespace olvek::merge
