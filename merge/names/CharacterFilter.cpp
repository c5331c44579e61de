#include "merge/names/CharacterFilter.h"

namespace olvek::merge {

int SpinBoxValue(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

QString BuildCharacterFilter(const TDeleteOptions& options, const QDate& today) {
    QString filter;
    if (options.delBelowLevel) {
        filter = QStringLiteral("`nLevel` < %1 AND `btReLevel` < %2 ")
                     .arg(options.level)
                     .arg(options.relevel);
    }
    if (options.delIdle) {
        // The cut-off is a whole day: local midnight, loginDays days back.
        const QString cutOff = QLatin1Char('\'') +
                               today.addDays(-options.loginDays).toString(Qt::ISODate) +
                               QLatin1String(" 00:00:00'");
        filter = filter.isEmpty()
                     ? QStringLiteral("`dUpdateDate` < %1 ").arg(cutOff)
                     : QStringLiteral("%1 AND `dUpdateDate` < %2 ").arg(filter, cutOff);
    }
    if (options.delFlagged) {
        // boDeleted marks a character deleted by its player; boSelected only
        // marks the one chosen at login and must never decide a deletion.
        filter = filter.isEmpty()
                     ? QStringLiteral("`boDeleted` = %1").arg(1)
                     : QStringLiteral("%1 AND `boDeleted` = %2").arg(filter, QString::number(1));
    }
    return filter;
}

}  // namespace olvek::merge
