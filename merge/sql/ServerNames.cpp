/*
 * Answers name questions against the server itself: whether it compares names ignoring case, and
 * the folded names of the current database's tables. It also drops a table, but only after
 * information_schema shows the table is there.
 */
#include "merge/sql/ServerNames.h"
#include "merge/sql/Quoting.h"

namespace olvek::merge {

bool NamesIgnoreCase(TMergeDatabase& db) {
    // Any nonzero lower_case_table_names setting counts as ignoring case.
    return db.SelectFirstText(QStringLiteral("SELECT @@lower_case_table_names AS lctn"),
                              QStringLiteral("lctn"))
               .toInt() != 0;
}

QString ServerName(const QString& name, bool ignoreCase) {
    return ignoreCase ? name.toCaseFolded() : name;
}

QSet<QString> ServerTableNames(TMergeDatabase& db, bool ignoreCase) {
    QSet<QString> names;
    for (const QString& table :
         db.SelectTexts(QStringLiteral("SELECT TABLE_NAME AS t FROM information_schema.TABLES "
                                       "WHERE TABLE_SCHEMA = DATABASE()"),
                        QStringLiteral("t"))) {
        names.insert(ServerName(table, ignoreCase));
    }
    return names;
}

void DropTableIfPresent(TMergeDatabase& db, const QString& table) {
    const QStringList parts = TableNameParts(table);
    // A qualified name's first part is the schema; a bare name is looked up in DATABASE(), the
    // connection's current database.
    const QString schema =
        parts.size() > 1 ? QuoteName(parts.front()) : QStringLiteral("DATABASE()");
    const QString present = db.SelectFirstText(
        QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                       "%1 AND TABLE_NAME = %2")
            .arg(schema, QuoteName(parts.back())),
        QStringLiteral("n"));
    if (present != QLatin1String("0")) {
        // The DROP keeps IF EXISTS, so a table that disappears between the check and the drop does
        // not make it fail.
        db.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    }
}

}  // namespace olvek::merge
