/*
 * Writes rename records as CSV text and saves it through QSaveFile, so the target file changes
 * only when commit succeeds.
 */
#include "merge/record/RenamesCsv.h"

namespace olvek::merge {

namespace {

QByteArray Field(const QString& text) {
    QByteArray field = text.toUtf8();
    if (field.contains('"') || field.contains(',') || field.contains('\r') ||
        field.contains('\n')) {
        // Inner quotes are doubled before the wrap, so a"b becomes "a""b".
        field.replace("\"", "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

}  // namespace

QByteArray RenamesCsv(const QList<TRenameRecord>& renames) {
    // The header puts type before src and target, and each row follows that order rather than the
    // record's field order.
    QByteArray csv("\xEF\xBB\xBFsrcServerId,targetServerId,type,src,target,isUUID\r\n");
    for (const TRenameRecord& rename : renames) {
        csv += QByteArray::number(rename.srcServerId) + ',' +
               QByteArray::number(rename.targetServerId) + ',' +
               QByteArray::number(static_cast<int>(rename.type)) + ',' + Field(rename.src) + ',' +
               Field(rename.target) + ',' + (rename.isUUID ? "1" : "0") + "\r\n";
    }
    return csv;
}

QString SaveRenamesCsv(QSaveFile& file, const QList<TRenameRecord>& renames) {
    if ((!file.isOpen() && !file.open(QIODevice::WriteOnly)) ||
        file.write(RenamesCsv(renames)) < 0 || !file.commit()) {
        return file.errorString();
    }
    return QString();
}

}  // namespace olvek::merge
