/*
 * Turns names into keys that are equal exactly when the server's collation holds the names equal:
 * an MD5 of the collation weight, computed by the server and split into two 64-bit halves.
 * TNameCollation reads a column's collation and length and builds the SQL for those keys, either
 * for literal names in batches or for every row of a column. TTakenNames caches a key per name, so
 * each name costs at most one query. Prefetch lets a caller key many names in a few statements
 * before asking KeyOf for them one at a time.
 */
#include "merge/names/NameKeys.h"
#include "merge/sql/Quoting.h"

#include <QRegularExpression>

#include <stdexcept>

namespace olvek::merge {

namespace {

// Literal names keyed per statement, one row each.
constexpr int kKeysPerStatement = 1000;

}  // namespace

TNameKey TNameKey::FromHex(const QString& digits) {
    // The MD5 comes back as 32 hex digits: the first 16 fill the first half of the key and the
    // rest fill the second.
    return {digits.left(16).toULongLong(nullptr, 16), digits.mid(16).toULongLong(nullptr, 16)};
}

TNameCollation TNameCollation::OfColumn(TMergeDatabase& db, const QString& table,
                                        const QString& column) {
    TNameCollation collation;
    QString type;
    // Filtering on Field matches at most one column, so the lambda runs once or not at all; a
    // column without a collation leaves collation_ empty.
    db.ForEachRow(
        QStringLiteral("SHOW FULL COLUMNS FROM %1 WHERE Field = %2").arg(table, QuoteName(column)),
        {QStringLiteral("Collation"), QStringLiteral("Type")}, [&](const QStringList& values) {
            collation.collation_ = values[0];
            type = values[1];
        });
    if (collation.collation_.isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("%1.%2 不是文本列").arg(table, column).toStdString());
    }
    collation.charset_ = db.SelectFirstText(
        QStringLiteral("SELECT CHARACTER_SET_NAME FROM information_schema.COLLATIONS WHERE "
                       "COLLATION_NAME = %1")
            .arg(QuoteName(collation.collation_)),
        QStringLiteral("CHARACTER_SET_NAME"));
    // The weights are padded to the column's length, so that a collation that
    // ignores trailing blanks gives "a" and "a " one key.
    static const QRegularExpression kLength(QStringLiteral("\\((\\d+)\\)"));
    // For example, type varchar(32) gives 32, while a type with no length in parentheses, such as
    // text, gives 0 and falls back to 255.
    collation.length_ = kLength.match(type).captured(1).toInt();
    if (collation.length_ <= 0) {
        collation.length_ = 255;
    }
    return collation;
}

// A fixed collation and length for identifiers, read from no column.
TNameCollation TNameCollation::Identifiers() {
    TNameCollation collation;
    collation.charset_ = QStringLiteral("utf8mb3");
    collation.collation_ = QStringLiteral("utf8mb3_general_ci");
    collation.length_ = 64;
    return collation;
}

bool TNameCollation::Fits(const QString& name) const {
    // The column's length counts characters, not UTF-16 code units.
    return name.toUcs4().size() <= length_;
}

// The %1 is left in the pattern for the caller to fill with an expression.
QString TNameCollation::CharsetPattern() const {
    return QStringLiteral("CONVERT(%1 USING ") + charset_ + QLatin1Char(')');
}

QString TNameCollation::CollationPattern() const {
    return CharsetPattern() + QStringLiteral(" COLLATE ") + collation_;
}

QString TNameCollation::ColumnDefinition(int length) const {
    return QStringLiteral("VARCHAR(%1) CHARACTER SET %2 COLLATE %3")
        .arg(QString::number(length), charset_, collation_);
}

QString TNameCollation::KeySQL(const QString& expression) const {
    // For example, with length 32 under a case-insensitive collation that ignores trailing blanks,
    // "a" and "A " give the same padded weight and therefore the same MD5.
    return QStringLiteral("MD5(WEIGHT_STRING(CONVERT(%1 USING %2) COLLATE %3 AS CHAR(%4)))")
        .arg(expression, charset_, collation_, QString::number(length_));
}

QList<TNameKey> TNameCollation::KeysOf(TMergeDatabase& db, const QStringList& names) const {
    QList<TNameKey> keys;
    // The list is sized in advance so that each result row's i puts its key at the name's own
    // position, whatever order the UNION returns its rows in.
    keys.resize(names.size());
    for (qsizetype first = 0; first < names.size(); first += kKeysPerStatement) {
        // For example, 2500 names take three statements, of 1000, 1000 and 500 unioned SELECTs.
        const qsizetype count = std::min<qsizetype>(kKeysPerStatement, names.size() - first);
        QStringList rows;
        for (qsizetype i = first; i < first + count; ++i) {
            rows << QStringLiteral("SELECT %1 AS i, %2 AS k")
                        .arg(i)
                        .arg(KeySQL(QuoteName(names[i])));
        }
        db.ForEachRow(rows.join(QStringLiteral(" UNION ALL ")),
                      {QStringLiteral("i"), QStringLiteral("k")}, [&keys](const QStringList& row) {
                          keys[row[0].toLongLong()] = TNameKey::FromHex(row[1]);
                      });
    }
    return keys;
}

void TNameCollation::AddColumnKeys(TMergeDatabase& db, const QString& table, const QString& column,
                                   TNameKeySet& keys, const QString& condition) const {
    const QString name = BackQuoted(column);
    const QString kept =
        condition.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(condition);
    // NULL names are skipped; the optional condition is put in parentheses so that an OR inside it
    // cannot loosen the NULL test.
    db.ForEachRow(QStringLiteral("SELECT %1 AS k FROM %2 WHERE %3 IS NOT NULL%4")
                      .arg(KeySQL(name), table, name, kept),
                  {QStringLiteral("k")}, [&keys](const QStringList& values) {
                      keys.insert(TNameKey::FromHex(values[0]));
                  });
}

void TNameCollation::ForEachName(TMergeDatabase& db, const QString& table, const QString& column,
                                 const NameVisitor& visit) const {
    const QString name = BackQuoted(column);
    // NULL names are skipped here too, but every row is visited with its stored name, so repeated
    // names are visited once per row.
    db.ForEachRow(QStringLiteral("SELECT %1 AS name, %2 AS k FROM %3 WHERE %1 IS NOT NULL")
                      .arg(name, KeySQL(name), table),
                  {QStringLiteral("name"), QStringLiteral("k")},
                  [&visit](const QStringList& row) { visit(row[0], TNameKey::FromHex(row[1])); });
}

// taken_ is held by reference, so the set belongs to the caller and must outlive this object.
TTakenNames::TTakenNames(TMergeDatabase& db, TNameCollation collation, TNameKeySet& taken,
                         const TNameKeySet* alsoTaken)
    : db_(db), collation_(std::move(collation)), taken_(taken), alsoTaken_(alsoTaken) {}

void TTakenNames::Prefetch(const QStringList& names) {
    QStringList unknown;
    for (const QString& name : names) {
        // Only names not yet cached are sent; a name that appears more than once in `names` is
        // sent each time it appears.
        if (!known_.contains(name)) {
            unknown << name;
        }
    }
    const QList<TNameKey> keys = collation_.KeysOf(db_, unknown);
    for (qsizetype i = 0; i < unknown.size(); ++i) {
        known_.insert(unknown[i], keys[i]);
    }
}

// A name that Prefetch did not cover costs a statement of its own, and its key is then cached.
TNameKey TTakenNames::KeyOf(const QString& name) {
    const auto known = known_.constFind(name);
    if (known != known_.constEnd()) {
        return *known;
    }
    const TNameKey key = collation_.KeysOf(db_, {name}).front();
    known_.insert(name, key);
    return key;
}

}  // namespace olvek::merge
