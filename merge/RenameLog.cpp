/*
 * Builds the SQL pieces the rename log needs: back-quoted identifiers, quoted string literals and
 * UUID names. TRenameRows gathers VALUES tuples into one text and keeps the end offset of each
 * row, copying every row into a caller's record list when one is given. FlushRenameRows cuts that
 * text into INSERT statements sized by the database's transaction bound, then empties the rows for
 * reuse.
 */
#include "merge/RenameLog.h"

#include "gamedb/SqlResource.h"
#include "merge/TransactionBound.h"

#include <QUuid>

namespace olvek::merge {

QString BackQuoted(const QString& name) {
    QString doubled = name;
    doubled.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + doubled + QLatin1Char('`');
}

// Produces a single-quoted literal with backslash escapes for the quote, the backslash and the
// control characters below, so O'Neil becomes 'O\'Neil'; every other character is copied
// unchanged.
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

// A back-quoted name takes the suffix inside its closing backquote, so `t` with _x gives `t_x`,
// while a bare t gives t_x.
QString AppendTableSuffix(const QString& name, const QString& suffix) {
    if (name.endsWith(QLatin1Char('`'))) {
        return name.chopped(1) + suffix + QLatin1Char('`');
    }
    return name + suffix;
}

QString NewUUIDName() {
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

TRenameRows::TRenameRows(QList<TRenameRecord>* record) : record_(record) {
    text_.reserve(kStatementBufferSize);
}

void TRenameRows::Add(int srcServerId, int targetServerId, const QString& src,
                      const QString& target, TRenameType type, bool isUUID) {
    text_ += QStringLiteral("(%1,%2,%3,%4,%5,%6),")
                 .arg(QString::number(srcServerId), QString::number(targetServerId), QuoteName(src),
                      QuoteName(target), QString::number(static_cast<int>(type)),
                      QString::number(isUUID ? 1 : 0));
    // Each row is written with a trailing comma, and the offset just past that comma is kept;
    // FlushRenameRows cuts statements only at these offsets.
    ends_ << text_.size();
    if (record_ != nullptr) {
        record_->append({srcServerId, targetServerId, src, target, type, isUUID});
    }
}

void TRenameRows::Clear() {
    text_.clear();
    ends_.clear();
}

void FlushRenameRows(TRenameRows& rows, TMergeDatabase& db, const QString& table) {
    const QString head = QStringLiteral(
                             "INSERT INTO %1 (`srcServerId`,`targetServerId`,`src`,`target`,"
                             "`type`,`isUUID`) VALUES")
                             .arg(table);
    const TTransactionBound& bound = db.TransactionBound();
    const qint64 chars = LiteralChars(bound);
    const QList<qsizetype>& ends = rows.RowEnds();
    qsizetype from = 0;      // where the statement's rows start
    qsizetype firstRow = 0;  // the statement's first row
    for (qsizetype row = 0; row < ends.size(); ++row) {
        const bool last = row + 1 == ends.size();
        // Example: rows of 10 characters give ends 10, 20, 30; with a budget of 25, row 1 sees 30
        // > 25 and sends rows 0 and 1 (19 characters, last comma dropped), then row 2 goes alone
        // as the last. A bound.rows of 0 sets no row cap, an oversized row still goes alone, and
        // with no rows nothing is sent.
        if (last || ends[row + 1] - from > chars ||
            (bound.rows > 0 && row + 1 - firstRow >= bound.rows)) {
            db.ExecSQL(head + rows.Text().mid(from, ends[row] - from - 1));
            from = ends[row];
            firstRow = row + 1;
        }
    }
    rows.Clear();
}

QString LoadMergeRenameScript() {
    return gamedb::LoadSQLResource(QStringLiteral("CREATE_MERGE_RENAME")).join(QLatin1Char('\n'));
}

}  // namespace olvek::merge
