/*
 * Reads the account renames logged from one source server to the rows' target server and hands
 * them to the renamed rows, together with the column definition their names need.
 */
#include "merge/names/CharacterAccounts.h"

#include "merge/names/NameKeys.h"
#include "merge/record/RunLog.h"

namespace olvek::merge {

namespace {

// As long as the rename log's names.
constexpr int kAccountNameLength = 64;

}  // namespace

void AddCharacterAccountRenames(TMergeDatabase& db, TRenamedRows& rows, const QString& renameTable,
                                int srcServerId) {
    const QString renames =
        QStringLiteral("FROM %1 WHERE type = 1 AND srcServerId = %2 AND targetServerId = %3")
            .arg(renameTable, QString::number(srcServerId), QString::number(rows.targetServerId));
    const qint64 count =
        db.SelectFirstText(QStringLiteral("SELECT COUNT(*) AS n ") + renames, QStringLiteral("n"))
            .toLongLong();
    AddLog(QStringLiteral("开始修改冲突的角色名账号,数量:") + QString::number(count));
    // When nothing is logged, accountDefinition and accounts are left untouched.
    if (count == 0) {
        return;
    }
    const TNameCollation collation =
        TNameCollation::OfColumn(db, rows.source, QStringLiteral("sAccount"));
    // New names get a column as long as the rename log's names, in sAccount's character set and
    // collation, so they compare the way the old names do.
    rows.accountDefinition = collation.ColumnDefinition(kAccountNameLength);
    // The old names as the column's character set holds them.
    db.ForEachRow(QStringLiteral("SELECT %1 AS old, target AS new ")
                          .arg(collation.CharsetPattern().arg(QStringLiteral("src"))) +
                      renames + QStringLiteral(" ORDER BY id"),
                  {QStringLiteral("old"), QStringLiteral("new")}, [&rows](const QStringList& row) {
                      // ORDER BY id keeps the pairs in the order they were logged.
                      rows.accounts.append({row[0], row[1]});
                  });
}

}  // namespace olvek::merge
