/*
 * Compares a sub-partition table's column names with the main partition's table of its kind,
 * matching them through keys from the identifier collation that the database `db` yields, and
 * turns the names found on only one side into the refusal text.
 */
#include "merge/run/LayoutCheck.h"

#include "merge/names/NameKeys.h"

#include <QRegularExpression>
#include <QSet>

namespace olvek::merge {

namespace {

// The names of `names` whose key is not among `others`' keys.
QStringList Without(const QStringList& names, const QList<TNameKey>& keys,
                    const QList<TNameKey>& others) {
    // `keys[i]` belongs to `names[i]`, so `keys` must be at least as long as `names`.
    const QSet<TNameKey> otherKeys(others.begin(), others.end());
    QStringList left;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!otherKeys.contains(keys[i])) {
            left << names[i];
        }
    }
    return left;
}

}  // namespace

TColumnDifference CompareColumns(TMergeDatabase& db, const QStringList& sub,
                                 const QStringList& main) {
    const TNameCollation identifiers = TNameCollation::Identifiers();
    const QList<TNameKey> subKeys = identifiers.KeysOf(db, sub);
    const QList<TNameKey> mainKeys = identifiers.KeysOf(db, main);
    // Main's names missing from sub are lacking, and sub's missing from main are extra. With
    // case-blind keys, sub {id, Name} against main {ID, level} gives lacking {level} and extra
    // {Name}.
    return {Without(main, mainKeys, subKeys), Without(sub, subKeys, mainKeys)};
}

QString TColumnDifference::Text() const {
    QStringList details;
    if (!lacking.isEmpty()) {
        details << QStringLiteral("缺少列 ") + lacking.join(QStringLiteral(", "));
    }
    if (!extra.isEmpty()) {
        details << QStringLiteral("多出列 ") + extra.join(QStringLiteral(", "));
    }
    // No lacking and no extra gives an empty text.
    return details.join(QStringLiteral("; "));
}

QString LayoutRefusal(const QString& path, const QString& subTable, const QString& mainTable,
                      const QString& difference) {
    return QStringLiteral("子分区:%1 的数据表 %2 与主分区的数据表 %3 的列不一致:%4")
        .arg(path, subTable, mainTable, difference);
}

}  // namespace olvek::merge
