/*
 * Gathers rename-log rows as ready-made VALUES text with each row's end offset, and can mirror
 * them into a record list. It sends them as INSERT statements cut only at row boundaries, to stay
 * within the server's transaction bound.
 */
#include "merge/record/RenameLog.h"

#include "gamedb/SqlResource.h"
#include "merge/sql/TransactionBound.h"

namespace olvek::merge {

TRenameRows::TRenameRows(QList<TRenameRecord>* record) : record_(record) {
    text_.reserve(kStatementBufferSize);
}

void TRenameRows::Add(int srcServerId, int targetServerId, const QString& src,
                      const QString& target, TRenameType type, bool isUUID) {
    text_ += QStringLiteral("(%1,%2,%3,%4,%5,%6),")
                 .arg(QString::number(srcServerId), QString::number(targetServerId), QuoteName(src),
                      QuoteName(target), QString::number(static_cast<int>(type)),
                      QString::number(isUUID ? 1 : 0));
    // The offset lies past the row's comma; FlushRenameRows cuts the text at these offsets.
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
        // For example, ends 10, 25 and 37 with a 20-character limit send one row per statement,
        // cut at offsets 10 and 25.
        if (last || ends[row + 1] - from > chars ||
            (bound.rows > 0 && row + 1 - firstRow >= bound.rows)) {
            // The -1 leaves out the trailing comma of the statement's last row.
            db.ExecSQL(head + rows.Text().mid(from, ends[row] - from - 1));
            from = ends[row];
            firstRow = row + 1;
        }
    }
    // Clear empties only the text and the ends; rows already mirrored into the record stay.
    rows.Clear();
}

QString LoadMergeRenameScript() {
    return gamedb::LoadSQLResource(QStringLiteral("CREATE_MERGE_RENAME")).join(QLatin1Char('\n'));
}

}  // namespace olvek::merge
