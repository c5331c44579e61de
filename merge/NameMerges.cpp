#include "merge/NameMerges.h"

#include "merge/RenameLog.h"
#include "merge/RenameRules.h"
#include "merge/RunLog.h"

#include <stdexcept>

namespace olvek::merge {

namespace {

// Room for the main partition's names, so filling the set rarely grows it.
constexpr int kAccountSetSize = 1 << 20;
constexpr int kGuildSetSize = 2048;

QString Num(int value) {
    return QString::number(value);
}

// The names of `target` read into a set. With `refuseDuplicates`, a name that
// stands twice (exactly equal) fails the merge; NULL names never clash and
// are left out.
TTakenNames TakenNames(TMergeDatabase& db, const QString& sql, const QString& field, int reserve,
                       bool refuseDuplicates) {
    TTakenNames taken;
    taken.reserve(reserve);
    db.ForEachRow(sql, {field}, [&](const QStringList& values) {
        const QString& name = values.front();
        if (name.isNull()) {
            return;
        }
        if (refuseDuplicates && taken.contains(name)) {
            throw std::runtime_error(
                QStringLiteral("Duplicates not allowed: %1").arg(name).toStdString());
        }
        taken.insert(name);
    });
    return taken;
}

// The source's columns for a copy that moves its rows to another server:
// every column as it is, serverId replaced by the new id.
QString MovedColumns(TMergeDatabase& db, const QString& source, int targetServerId) {
    QStringList columns;
    for (const QString& column : db.SelectTexts(QStringLiteral("SHOW COLUMNS FROM %1").arg(source),
                                                QStringLiteral("Field"))) {
        columns << (column.compare(QLatin1String("serverId"), Qt::CaseInsensitive) == 0
                        ? QStringLiteral("%1 AS serverId").arg(targetServerId)
                        : QLatin1Char('`') +
                              QString(column).replace(QLatin1Char('`'), QLatin1String("``")) +
                              QLatin1Char('`'));
    }
    return columns.join(QLatin1Char(','));
}

// Copies the sub-partition's own rows into its work table, moved to the main
// partition's server id. The move happens in the copy itself: an UPDATE of
// every copied row afterwards would rewrite the whole table a second time.
// Returns the work table.
QString CopyToWorkTable(TMergeDatabase& db, const QString& source, const QString& keepCondition,
                        int srcServerId, int targetServerId) {
    const QString tmp = AppendTableSuffix(source, QStringLiteral("_temp"));
    db.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS %1;").arg(tmp));
    db.ExecSQL(QStringLiteral("CREATE TABLE %1 LIKE %2").arg(tmp, source));
    AddLog(QStringLiteral("创建临时表:") + tmp + QStringLiteral(" , 完成,开始复制表数据..."));
    const QString condition =
        keepCondition.isEmpty()
            ? QStringLiteral("serverId = %1").arg(srcServerId)
            : QStringLiteral("%1 AND serverId = %2").arg(keepCondition, Num(srcServerId));
    db.ExecSQL(QStringLiteral("INSERT INTO %1 (SELECT %2 FROM %3 WHERE %4)")
                   .arg(tmp, MovedColumns(db, source, targetServerId), source, condition));
    AddLog(QStringLiteral("临时表:") + tmp + QStringLiteral(" , 复制数据完成."));
    return tmp;
}

using FlushCase = void (*)(TCaseClauses&, TMergeDatabase&, const QString&);

// Renames the clashing names of a work table: the update of each batch goes
// first, its rename rows second.
template <typename Choose>
void RenameClashes(TMergeDatabase& db, const QStringList& clashes, Choose choose, TRenameType type,
                   FlushCase flushCase, const QString& tmp, const QString& renameTable,
                   int srcServerId, int targetServerId) {
    TRenameRows rows;
    TCaseClauses clauses;
    int added = 0;
    for (const QString& name : clashes) {
        const TNewName chosen = choose(name);
        rows.Add(srcServerId, targetServerId, name, chosen.name, type, chosen.isUUID);
        clauses.Add(name, chosen.name);
        if (NameBatchDue(++added)) {
            flushCase(clauses, db, tmp);
            FlushRenameRows(rows, db, renameTable);
        }
    }
    flushCase(clauses, db, tmp);
    FlushRenameRows(rows, db, renameTable);
}

}  // namespace

QString KeptCharacters(const QString& characterFilter) {
    return characterFilter.isEmpty() ? QString()
                                     : QStringLiteral("(%1) IS NOT TRUE").arg(characterFilter);
}

void MergeAccounts(TMergeDatabase& db, const QString& source, const QString& target,
                   const QString& renameTable, int srcServerId, int targetServerId) {
    const QStringList clashes = db.SelectTexts(
        QStringLiteral("select sAccount from %1 where sAccount in (SELECT `sAccount` FROM %2)")
            .arg(source, target),
        QStringLiteral("sAccount"));
    if (clashes.isEmpty()) {
        return;
    }
    AddLog(QStringLiteral("发现冲突账号名称数量:") + Num(static_cast<int>(clashes.size())));
    TTakenNames taken = TakenNames(db, QStringLiteral("select sAccount from %1").arg(target),
                                   QStringLiteral("sAccount"), kAccountSetSize, false);
    TRenameRows rows;
    int added = 0;
    for (const QString& name : clashes) {
        const TNewName chosen = ChooseAccountName(name, taken);
        rows.Add(srcServerId, targetServerId, name, chosen.name, TRenameType::Account,
                 chosen.isUUID);
        if (AccountBatchDue(++added)) {
            FlushRenameRows(rows, db, renameTable);
        }
    }
    FlushRenameRows(rows, db, renameTable);
    AddLog(QStringLiteral("账号合并完成..."));
}

void MergePlayers(TMergeDatabase& db, const QString& characterFilter, const QString& source,
                  const QString& target, const QString& renameTable, int srcServerId,
                  int targetServerId) {
    AddLog(QStringLiteral("开始合并角色数据表..."));
    const QString tmp =
        CopyToWorkTable(db, source, KeptCharacters(characterFilter), srcServerId, targetServerId);

    // Carry the account renames of this pair of servers into the characters.
    const QString accountRenames =
        QStringLiteral(
            "SELECT `src`,`target` from %1 WHERE type = 1 and srcServerId=%2 and "
            "targetServerId=%3")
            .arg(renameTable, Num(srcServerId), Num(targetServerId));
    QList<QStringList> renames;
    db.ForEachRow(accountRenames, {QStringLiteral("src"), QStringLiteral("target")},
                  [&renames](const QStringList& values) { renames << values; });
    AddLog(QStringLiteral("开始修改冲突的角色名账号,数量:") +
           Num(static_cast<int>(renames.size())));
    TCaseClauses clauses;
    int added = 0;
    for (const QStringList& rename : renames) {
        clauses.Add(rename[0], rename[1]);
        if (AccountBatchDue(++added)) {
            FlushAccountCase(clauses, db, tmp);
        }
    }
    FlushAccountCase(clauses, db, tmp);
    AddLog(QStringLiteral("修改冲突的角色名账号修改完毕!"));

    const QStringList clashes = db.SelectTexts(
        QStringLiteral("SELECT `sChrName` from %1 WHERE sChrName IN (SELECT `sChrName` FROM %2 )")
            .arg(source, target),
        QStringLiteral("sChrName"));
    AddLog(QStringLiteral("开始修改冲突的角色名,数量") + Num(static_cast<int>(clashes.size())));
    TTakenNames taken = TakenNames(db, QStringLiteral("SELECT `sChrName` from %1").arg(target),
                                   QStringLiteral("sChrName"), 0, true);
    RenameClashes(
        db, clashes, [&](const QString& name) { return ChooseChrName(srcServerId, name, taken); },
        TRenameType::ChrName, FlushChrNameCase, tmp, renameTable, srcServerId, targetServerId);
    AddLog(QStringLiteral("修改冲突的角色名称完成,开始进行角色数据合并..."));
    db.ExecSQL(QStringLiteral("insert into %1 SELECT * from %2").arg(target, tmp));
    AddLog(QStringLiteral("角色数据合并完成"));
}

void MergeGuilds(TMergeDatabase& db, const QString& source, const QString& target,
                 const QString& renameTable, int srcServerId, int targetServerId) {
    AddLog(QStringLiteral("开始合并行会数据表..."));
    const QString tmp = CopyToWorkTable(db, source, QString(), srcServerId, targetServerId);
    const QStringList clashes = db.SelectTexts(
        QStringLiteral("select `name` from %1 where `name` in (SELECT `name` FROM %2)")
            .arg(source, target),
        QStringLiteral("name"));
    if (!clashes.isEmpty()) {
        AddLog(QStringLiteral("开始修改冲突的行会名称,数量:") +
               Num(static_cast<int>(clashes.size())));
        const TTakenNames taken =
            TakenNames(db, QStringLiteral("SELECT `name` from %1").arg(target),
                       QStringLiteral("name"), kGuildSetSize, false);
        RenameClashes(
            db, clashes,
            [&](const QString& name) { return ChooseGuildName(srcServerId, name, taken); },
            TRenameType::GuildName, FlushGuildNameCase, tmp, renameTable, srcServerId,
            targetServerId);
    }
    db.ExecSQL(QStringLiteral("insert into %1 SELECT * from %2").arg(target, tmp));
    AddLog(QStringLiteral("行会数据表合并完成..."));
}

}  // namespace olvek::merge
