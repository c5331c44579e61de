/*
 * Renames the accounts of a work table's character rows with one joined UPDATE. The type 1
 * rename-log rows for this server pair are copied into a temporary table keyed by old name, joined
 * to the characters, and the changed-row count is checked afterwards.
 */
#include "merge/CharacterAccounts.h"

#include "merge/NameKeys.h"
#include "merge/RenameLog.h"
#include "merge/RunLog.h"

#include <stdexcept>

namespace olvek::merge {

namespace {

// As long as the rename log's names.
constexpr int kAccountNameLength = 64;

}  // namespace

qint64 RenameCharacterAccounts(TMergeDatabase& db, const QString& table, const QString& renameTable,
                               int srcServerId, int targetServerId) {
    // One FROM clause serves both the count and the copy, so both see the same rename rows.
    const QString renames =
        QStringLiteral("FROM %1 WHERE type = 1 AND srcServerId = %2 AND targetServerId = %3")
            .arg(renameTable, QString::number(srcServerId), QString::number(targetServerId));
    const qint64 count =
        db.SelectFirstText(QStringLiteral("SELECT COUNT(*) AS n ") + renames, QStringLiteral("n"))
            .toLongLong();
    AddLog(QStringLiteral("开始修改冲突的角色名账号,数量:") + QString::number(count));
    if (count == 0) {
        return 0;
    }
    // The renames, keyed in the column's collation: each character row finds
    // its account's new name by one key lookup. Two old names the collation
    // holds equal are one account; the first rename logged wins.
    const TNameCollation collation =
        TNameCollation::OfColumn(db, table, QStringLiteral("sAccount"));
    const QString column = collation.ColumnDefinition(kAccountNameLength);
    const QString map = QStringLiteral("olvek_account_renames");
    // Drops a map left in this session by an earlier call that raised before reaching its final
    // drop.
    db.ExecSQL(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS %1").arg(map));
    db.ExecSQL(
        QStringLiteral("CREATE TEMPORARY TABLE %1 (old %2 NOT NULL PRIMARY KEY, new %2 NOT NULL)")
            .arg(map, column));
    // Rows go in by id order. A colliding old name keeps the row already there, which is how the
    // earliest rename wins.
    db.ExecSQL(QStringLiteral("INSERT INTO %1 (old, new) SELECT %2, target ")
                   .arg(map, collation.CharsetPattern().arg(QStringLiteral("src"))) +
               renames + QStringLiteral(" ORDER BY id ON DUPLICATE KEY UPDATE old = old"));
    const QString join = QStringLiteral("%1 t JOIN %2 m ON t.sAccount = m.old").arg(table, map);
    // Counted before the update: every character row whose account has a rename, which is the
    // count the update must reach.
    const qint64 rowsDue =
        db.SelectFirstText(QStringLiteral("SELECT COUNT(*) AS n FROM ") + join, QStringLiteral("n"))
            .toLongLong();
    const qint64 changed = db.ExecSQL(QStringLiteral("UPDATE %1 SET t.sAccount = m.new").arg(join));
    if (changed != rowsDue) {
        // Any old name that still joins after the update is quoted in the message.
        const QString kept = db.SelectFirstText(
            QStringLiteral("SELECT m.old AS n FROM %1 LIMIT 1").arg(join), QStringLiteral("n"));
        throw std::runtime_error((QStringLiteral("改名未生效:") + kept).toStdString());
    }
    db.ExecSQL(QStringLiteral("DROP TEMPORARY TABLE %1").arg(map));
    return count;
}

}  // namespace olvek::merge
