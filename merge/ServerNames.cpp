/*
 * Compares names the way the server does: NamesIgnoreCase reads lower_case_table_names, and its
 * result decides whether ServerName case-folds. The set from ServerTableNames then matches names
 * folded the same way.
 */
#include "merge/ServerNames.h"

namespace olvek::merge {

bool NamesIgnoreCase(TMergeDatabase& db) {
    // Any nonzero setting counts as ignoring case.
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

}  // namespace olvek::merge
