/*
 * Collects a model table's plain secondary keys from SHOW CREATE TABLE, so they can be dropped
 * from a table and later added back, each in a single ALTER TABLE. Only lines starting with KEY
 * match, so PRIMARY and UNIQUE keys are untouched.
 */
#include "merge/DeferredKeys.h"

#include <QRegularExpression>

namespace olvek::merge {

TDeferredKeys TDeferredKeys::Of(TMergeDatabase& db, const QString& model) {
    // Group 2 is the back-quoted name, with doubled backticks allowed. Group 1 is the definition
    // without its trailing comma.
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
    QStringList drops;
    for (const TKey& key : keys_) {
        drops << QStringLiteral("DROP KEY ") + key.name;
    }
    // An empty key list sends no statement.
    if (!drops.isEmpty()) {
        db.ExecSQL(QStringLiteral("ALTER TABLE %1 ").arg(table) + drops.join(QStringLiteral(", ")));
    }
}

void TDeferredKeys::Add(TMergeDatabase& db, const QString& table) const {
    QStringList adds;
    for (const TKey& key : keys_) {
        adds << QStringLiteral("ADD ") + key.definition;
    }
    if (!adds.isEmpty()) {
        db.ExecSQL(QStringLiteral("ALTER TABLE %1 ").arg(table) + adds.join(QStringLiteral(", ")));
    }
}

}  // namespace olvek::merge
