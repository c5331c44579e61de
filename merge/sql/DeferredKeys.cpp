/*
 * Reads a model table's plain keys from its SHOW CREATE TABLE text, then replays them on another
 * table as one ALTER TABLE that either drops each key by name or adds it back by its stated
 * definition.
 */
#include "merge/sql/DeferredKeys.h"

#include <QRegularExpression>

namespace olvek::merge {

TDeferredKeys TDeferredKeys::Of(TMergeDatabase& db, const QString& model) {
    // Matches a line that starts with KEY and a back-quoted name. Capture 1 is the clause without
    // its trailing comma, and capture 2 is the name. UNIQUE, PRIMARY and FULLTEXT lines begin with
    // another word, so they never match.
    static const QRegularExpression kPlainKey(QStringLiteral("^\\s*(KEY (`(?:[^`]|``)+`).*?),?$"));
    TDeferredKeys deferred;
    const QString definition = db.SelectFirstText(QStringLiteral("SHOW CREATE TABLE ") + model,
                                                  QStringLiteral("Create Table"));
    for (const QString& line : definition.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch key = kPlainKey.match(line);
        if (key.hasMatch()) {
            deferred.keys_.append({key.captured(2), key.captured(1)});
        }
    }
    return deferred;
}

void TDeferredKeys::Drop(TMergeDatabase& db, const QString& table) const {
    Alter(db, table, [](const TKey& key) { return QStringLiteral("DROP KEY ") + key.name; });
}

void TDeferredKeys::Add(TMergeDatabase& db, const QString& table) const {
    Alter(db, table, [](const TKey& key) { return QStringLiteral("ADD ") + key.definition; });
}

template <typename Clause>
void TDeferredKeys::Alter(TMergeDatabase& db, const QString& table, Clause clause) const {
    if (keys_.isEmpty()) {
        return;
    }
    QStringList clauses;
    for (const TKey& key : keys_) {
        clauses << clause(key);
    }
    // Only the run's own sessions use a work table; a build's last step
    // waits for a scan of the table the run reads ahead, however long.
    db.ExecSQL(QStringLiteral("SET STATEMENT lock_wait_timeout = 31536000 FOR ALTER TABLE %1 ")
                   .arg(table) +
               clauses.join(QStringLiteral(", ")));
}

}  // namespace olvek::merge
