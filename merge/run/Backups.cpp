/*
 * Names a merge's backups "<table>_bak_<suffix>", checks a suffix's shape before it becomes part
 * of a table name, and picks a day's first free suffix.
 */
#include "merge/run/Backups.h"

#include "merge/record/RenameLog.h"
#include "merge/sql/ServerNames.h"

#include <QRegularExpression>

namespace olvek::merge {

namespace {

const QString kBackupMark = QStringLiteral("_bak_");

}  // namespace

TSwappedTables SwappedTables(const gamedb::TVarnDBEngine& engine) {
    return {engine.PlayerTableName(), engine.GuildTableName(), kMergeRenameTable,
            engine.ServerTableName()};
}

QString BackupName(const QString& table, const QString& suffix) {
    return table + kBackupMark + suffix;
}

bool IsBackupSuffix(const QString& text) {
    static const QRegularExpression kShape(
        QStringLiteral("\\A[0-9]{4}_[0-9]{2}_[0-9]{2}(_[0-9]+)?\\z"));
    return kShape.match(text).hasMatch();
}

QString FreeBackupSuffix(const QSet<QString>& existing, const QStringList& tables, const QDate& day,
                         bool ignoreCase) {
    const QString first = day.toString(QStringLiteral("yyyy_MM_dd"));
    // A day's first merge takes the bare day; later ones append 2, 3 and so on. A set of finite
    // size always leaves some number free.
    for (int n = 1;; ++n) {
        const QString suffix = n == 1 ? first : first + QLatin1Char('_') + QString::number(n);
        const bool free = std::none_of(tables.begin(), tables.end(), [&](const QString& table) {
            // A suffix is taken when even one table's backup name under it already exists.
            return existing.contains(ServerName(BackupName(table, suffix), ignoreCase));
        });
        if (free) {
            return suffix;
        }
    }
}

}  // namespace olvek::merge
