/*
 * Reads and compares table column lists so that a sub-partition's table can be checked against the
 * main partition's table of the same kind. Columns come either from the server through SHOW
 * COLUMNS or from the text of the rename-log script. CompareColumns turns both lists into keys
 * with the identifier collation and keeps, on each side, the names whose key the other side lacks.
 * Text and LayoutRefusal then turn a difference into the refusal message.
 */
#include "merge/LayoutCheck.h"

#include "merge/NameKeys.h"
#include "merge/RenameLog.h"

#include <QRegularExpression>
#include <QSet>

namespace olvek::merge {

namespace {

// The names of `names` whose key is not among `others`' keys.
QStringList Without(const QStringList& names, const QList<TNameKey>& keys,
                    const QList<TNameKey>& others) {
    // keys[i] must be the key of names[i], so both lists need the same length and order. Names are
    // matched by key, so two spellings the collation treats as equal count as the same column.
    const QSet<TNameKey> otherKeys(others.begin(), others.end());
    QStringList left;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A name that appears twice in `names` is kept twice when its key is missing from
        // `others`.
        if (!otherKeys.contains(keys[i])) {
            left << names[i];
        }
    }
    return left;
}

}  // namespace

QStringList ColumnNames(TMergeDatabase& db, const QString& table) {
    return db.SelectTexts(QStringLiteral("SHOW COLUMNS FROM %1").arg(table),
                          QStringLiteral("Field"));
}

QString ColumnList(const QStringList& columns) {
    QStringList quoted;
    for (const QString& column : columns) {
        quoted << BackQuoted(column);
    }
    return quoted.join(QLatin1Char(','));
}

QStringList ScriptColumnNames(const QString& script) {
    // A column's line starts with its back-quoted name; the keys' lines do not.
    static const QRegularExpression kColumn(QStringLiteral("^\\s*`((?:[^`]|``)+)`\\s+\\w"),
                                            QRegularExpression::MultilineOption);
    QStringList names;
    for (auto match = kColumn.globalMatch(script); match.hasNext();) {
        // A doubled back-quote inside a quoted name is undone, so a line such as `a``b` int yields
        // the name a`b.
        names << match.next().captured(1).replace(QLatin1String("``"), QLatin1String("`"));
    }
    return names;
}

TColumnDifference CompareColumns(TMergeDatabase& db, const QStringList& sub,
                                 const QStringList& main) {
    const TNameCollation identifiers = TNameCollation::Identifiers();
    const QList<TNameKey> subKeys = identifiers.KeysOf(db, sub);
    const QList<TNameKey> mainKeys = identifiers.KeysOf(db, main);
    // Given sub [id, Name] and main [ID, name, level] under a collation that ignores case, lacking
    // is [level] and extra is empty.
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
    // This is empty only when both lists are empty.
    return details.join(QStringLiteral("; "));
}

QString LayoutRefusal(const QString& path, const QString& subTable, const QString& mainTable,
                      const QString& difference) {
    return QStringLiteral("子分区:%1 的数据表 %2 与主分区的数据表 %3 的列不一致:%4")
        .arg(path, subTable, mainTable, difference);
}

}  // namespace olvek::merge
