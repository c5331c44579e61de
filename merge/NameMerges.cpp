#include "merge/NameMerges.h"

#include "merge/CharacterAccounts.h"
#include "merge/LayoutCheck.h"
#include "merge/RenameLog.h"
#include "merge/RenameRules.h"
#include "merge/RunLog.h"
#include "merge/ServerNames.h"
#include "merge/WorkCopies.h"

#include <QSet>

#include <string_view>

namespace olvek::merge {

namespace {

// Longer than any new character or guild name the rules give.
constexpr int kNewNameLength = 255;

// Room for the main partition's names, so filling the set rarely grows it.
constexpr int kAccountSetSize = 1 << 20;

QString Num(qsizetype value) {
    return QString::number(value);
}

// The clashing names in the order the database returned them, each exact
// name once: a name the source holds twice gets one new name.
QStringList Distinct(const QStringList& names) {
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& name : names) {
        if (!seen.contains(name)) {
            seen.insert(name);
            distinct << name;
        }
    }
    return distinct;
}

struct TWorkCopy {
    QString table;
    qint64 rows = 0;
    QString condition;  // the source rows it holds
};

// Copies the sub-partition's own rows into its work table, moved to the main
// partition's server id, or takes the copy made ahead. The work table is
// scratch: it stays without its plain keys, and the renames find its rows by
// primary key.
TWorkCopy CopyToWorkTable(TMergeDatabase& db, TMergeLedger& ledger, TCopiesAhead* ahead,
                          const QString& source, const QString& keepCondition, int srcServerId,
                          int targetServerId) {
    const TWorkCopyPlan plan{source, SubPartitionRows(keepCondition, srcServerId), targetServerId};
    const QString tmp = WorkTableOf(source);
    if (!ledger.subWorkTables.contains(tmp)) {
        ledger.subWorkTables << tmp;
    }
    AddLog(QStringLiteral("创建临时表:") + tmp + QStringLiteral(" , 完成,开始复制表数据..."));
    std::optional<qint64> rows = ahead != nullptr ? ahead->Take(source) : std::nullopt;
    if (!rows) {
        rows = CopyToWorkTable(db, plan);
    }
    ledger.progress.StepDone();
    AddLog(QStringLiteral("临时表:") + tmp + QStringLiteral(" , 复制数据完成."));
    return {tmp, *rows, plan.condition};
}

// Appends a sub-partition's work table to the main partition's, column by
// column name: the two tables may order their columns differently. The
// target's names now include the appended ones.
void AppendWorkTable(TMergeDatabase& db, const QString& work, const QString& target,
                     const QList<TNameKey>& appended, TWorkNames& targetNames) {
    const QString columns = ColumnList(ColumnNames(db, target));
    db.ExecSQL(QStringLiteral("insert into %1 (%2) SELECT %2 from %3").arg(target, columns, work));
    for (const TNameKey& key : appended) {
        targetNames.keys.insert(key);
    }
}

// How one kind of name (characters, guilds) is renamed.
struct TNameRule {
    const TNameColumn& column;
    TGivenNames TMergeLedger::*given;
    TWorkNames TMergeLedger::*work;  // of the target
    QString (*candidate)(int srcServerId, const QString& name);
    TNewName (*choose)(int srcServerId, const QString& name, TNameSet& taken);
};

// The names of a source table that stand in the target too, as the server
// compares names, and every name of the source: none of them may be a new
// name.
struct TClashes {
    TNameCollation collation;
    TNameKeySet taken;
    QStringList names;  // in the order the source's rows come, each exact name once
    // The rows of the work table holding each clashing name exactly.
    QHash<QString, QList<qint64>> ids;
    // The keys of the names the work table's rows hold once renamed.
    QList<TNameKey> appended;
};

// The source is read once, by its names' keys, and compared with the keys of
// the target's names (read from the target the first time): the target
// needs no index, and its plain keys are built only after the loop. The
// source's scan also tells which of its rows the work table holds (`copied`).
TClashes FindClashes(TMergeDatabase& db, const TNameColumn& column, const QString& source,
                     const QString& copied, const QString& target, TWorkNames& work) {
    TClashes clashes{TNameCollation::OfColumn(db, target, column.name), {}, {}, {}, {}};
    if (!work.read) {
        clashes.collation.AddColumnKeys(db, target, column.name, work.keys);
        work.read = true;
    }
    const QString name = BackQuoted(column.name);
    db.ForEachRow(
        QStringLiteral("SELECT %1 AS id, %2 AS name, %3 AS k, (%4) IS TRUE AS c FROM %5 "
                       "WHERE %2 IS NOT NULL")
            .arg(BackQuoted(column.id), name, clashes.collation.KeySQL(name), copied, source),
        {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("k"), QStringLiteral("c")},
        [&](const QStringList& row) {
            const TNameKey key = TNameKey::FromHex(row[2]);
            const bool isCopied = row[3] == QLatin1String("1");
            clashes.taken.insert(key);
            if (!work.keys.contains(key)) {
                if (isCopied) {
                    clashes.appended << key;
                }
                return;
            }
            auto ids = clashes.ids.find(row[1]);
            if (ids == clashes.ids.end()) {
                clashes.names << row[1];
                ids = clashes.ids.insert(row[1], {});
            }
            if (isCopied) {
                ids->append(row[0].toLongLong());
            }
        });
    return clashes;
}

// Renames the clashing names of a work table. A new name must not be any
// name of the target, of the source or given before in this run. The update
// of each batch goes first, its rename rows second.
void RenameClashes(TMergeDatabase& db, const TNameRule& rule, TMergeLedger& ledger, TClashes& found,
                   const QString& tmp, const QString& renameTable, int srcServerId,
                   int targetServerId) {
    TGivenNames& given = ledger.*rule.given;
    found.taken.unite(given.Keys());
    TTakenNames taken(db, found.collation, found.taken, &(ledger.*rule.work).keys);
    const QStringList& clashes = found.names;
    QStringList candidates;
    for (const QString& name : clashes) {
        candidates << rule.candidate(srcServerId, name);
    }
    taken.Prefetch(candidates);

    TRenameRows rows(&ledger.renames);
    TRowRenames renamed(
        rule.column.id, rule.column.name,
        TNameCollation::OfColumn(db, tmp, rule.column.name).ColumnDefinition(kNewNameLength));
    int batch = 0;  // names in the batch
    const auto flush = [&] {
        renamed.Flush(db, tmp);
        FlushRenameRows(rows, db, renameTable);
        ledger.progress.PartDone(batch, clashes.size());
        batch = 0;
    };
    int added = 0;
    for (const QString& name : clashes) {
        const TNewName chosen = rule.choose(srcServerId, name, taken);
        rows.Add(srcServerId, targetServerId, name, chosen.name, rule.column.type, chosen.isUUID);
        const QList<qint64>& ids = found.ids.value(name);
        const TNameKey key = taken.KeyOf(chosen.name);
        given.Add(key, chosen.name, ids);
        if (!ids.isEmpty()) {
            found.appended << key;
        }
        for (const qint64 id : ids) {
            renamed.Add(id, name, chosen.name);
        }
        ++batch;
        if (NameBatchDue(++added)) {
            flush();
        }
    }
    flush();
}

const TNameRule& ChrNameRule() {
    static const TNameRule rule{ChrNameColumn(), &TMergeLedger::chrNames,
                                &TMergeLedger::chrWorkNames, ChrNameCandidate, ChooseChrName};
    return rule;
}

const TNameRule& GuildNameRule() {
    static const TNameRule rule{GuildNameColumn(), &TMergeLedger::guildNames,
                                &TMergeLedger::guildWorkNames, GuildNameCandidate, ChooseGuildName};
    return rule;
}

// Keys the candidates ChooseAccountName will try, one suffix at a time for
// the names whose candidates so far are all taken: a key asked for alone
// costs a round trip to the server.
void PrefetchAccountCandidates(TTakenNames& taken, const QStringList& names) {
    QStringList pending = names;
    for (const char suffix : std::string_view(kAccountSuffixes)) {
        QStringList candidates;
        for (const QString& name : pending) {
            candidates << AccountCandidate(name, suffix);
        }
        taken.Prefetch(candidates);
        QStringList stillTaken;
        for (qsizetype i = 0; i < pending.size(); ++i) {
            if (taken.Contains(candidates[i])) {
                stillTaken << pending[i];
            }
        }
        if (stillTaken.isEmpty()) {
            return;
        }
        pending = stillTaken;
    }
}

struct TAccountName {
    QString name;
    TNameKey key;
};

}  // namespace

QString SubPartitionRows(const QString& keepCondition, int serverId) {
    return keepCondition.isEmpty()
               ? QStringLiteral("serverId = %1").arg(serverId)
               : QStringLiteral("%1 AND serverId = %2").arg(keepCondition, Num(serverId));
}

QString KeptCharacters(const QString& characterFilter) {
    return characterFilter.isEmpty() ? QString()
                                     : QStringLiteral("(%1) IS NOT TRUE").arg(characterFilter);
}

void MergeAccounts(TMergeDatabase& db, TMergeLedger& ledger, const QString& sourceDatabase,
                   const QString& source, const QString& target, const QString& renameTable,
                   int srcServerId, int targetServerId) {
    QStringList clashes = Distinct(db.SelectTexts(
        QStringLiteral("select sAccount from %1 where sAccount in (SELECT `sAccount` FROM %2)")
            .arg(source, target),
        QStringLiteral("sAccount")));
    const QString account = QStringLiteral("sAccount");
    const TNameCollation collation = TNameCollation::OfColumn(db, target, account);
    QList<TAccountName> own;
    collation.ForEachName(db, source, account, [&own](const QString& name, const TNameKey& key) {
        own.append({name, key});
    });
    // An account name that another sub-partition's account table brings into
    // the main partition in this run belongs to another player: it clashes too.
    QSet<QString> clashing(clashes.begin(), clashes.end());
    for (const TAccountName& name : own) {
        const auto brought = ledger.accountsBrought.constFind(name.key);
        if (brought != ledger.accountsBrought.constEnd() && *brought != sourceDatabase &&
            !clashing.contains(name.name)) {
            clashes << name.name;
            clashing.insert(name.name);
        }
    }

    TAccountTable& table = ledger.accountTables[sourceDatabase];
    table.table = source;
    TNameKeySet keys;
    TTakenNames taken(db, collation, keys);
    if (!clashes.isEmpty()) {
        AddLog(QStringLiteral("发现冲突账号名称数量:") + Num(clashes.size()));
        keys.reserve(kAccountSetSize);
        collation.AddColumnKeys(db, target, account, keys);
        for (const TAccountName& name : own) {
            keys.insert(name.key);
        }
        for (auto brought = ledger.accountsBrought.keyBegin();
             brought != ledger.accountsBrought.keyEnd(); ++brought) {
            keys.insert(*brought);
        }
        PrefetchAccountCandidates(taken, clashes);
        TRenameRows rows(&ledger.renames);
        int added = 0;
        for (const QString& name : clashes) {
            // A second sub-partition of the same account table: the same
            // players, so the same new names.
            auto decided = table.renames.constFind(name);
            if (decided == table.renames.constEnd()) {
                decided = table.renames.insert(name, ChooseAccountName(name, taken));
            }
            rows.Add(srcServerId, targetServerId, name, decided->name, TRenameType::Account,
                     decided->isUUID);
            if (AccountBatchDue(++added)) {
                FlushRenameRows(rows, db, renameTable);
            }
        }
        FlushRenameRows(rows, db, renameTable);
        AddLog(QStringLiteral("账号合并完成..."));
    }
    // What this table brings: its names that keep their name, and the new ones.
    for (const TAccountName& name : own) {
        if (!clashing.contains(name.name)) {
            ledger.accountsBrought.insert(name.key, sourceDatabase);
        }
    }
    for (const TNewName& renamed : table.renames) {
        ledger.accountsBrought.insert(taken.KeyOf(renamed.name), sourceDatabase);
    }
}

void MergePlayers(TMergeDatabase& db, TMergeLedger& ledger, const QString& characterFilter,
                  const QString& source, const QString& target, const QString& renameTable,
                  int srcServerId, int targetServerId, TCopiesAhead* ahead) {
    AddLog(QStringLiteral("开始合并角色数据表..."));
    const TWorkCopy copy = CopyToWorkTable(
        db, ledger, ahead, source, KeptCharacters(characterFilter), srcServerId, targetServerId);
    ledger.characters += copy.rows;
    TMergeLedger::TSubPartition counts{srcServerId, copy.rows, 0};
    if (!characterFilter.isEmpty()) {
        counts.leftOut = db.SelectFirstText(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE "
                                                           "serverId = %2")
                                                .arg(source, Num(srcServerId)),
                                            QStringLiteral("n"))
                             .toLongLong() -
                         copy.rows;
    }
    ledger.subs << counts;

    RenameCharacterAccounts(db, copy.table, renameTable, srcServerId, targetServerId);
    AddLog(QStringLiteral("修改冲突的角色名账号修改完毕!"));

    TClashes clashes =
        FindClashes(db, ChrNameColumn(), source, copy.condition, target, ledger.chrWorkNames);
    AddLog(QStringLiteral("开始修改冲突的角色名,数量") + Num(clashes.names.size()));
    if (!clashes.names.isEmpty()) {
        RenameClashes(db, ChrNameRule(), ledger, clashes, copy.table, renameTable, srcServerId,
                      targetServerId);
    }
    ledger.progress.StepDone();
    AddLog(QStringLiteral("修改冲突的角色名称完成,开始进行角色数据合并..."));
    AppendWorkTable(db, copy.table, target, clashes.appended, ledger.chrWorkNames);
    ledger.progress.StepDone();
    AddLog(QStringLiteral("角色数据合并完成"));
}

void MergeGuilds(TMergeDatabase& db, TMergeLedger& ledger, const QString& source,
                 const QString& target, const QString& renameTable, int srcServerId,
                 int targetServerId) {
    AddLog(QStringLiteral("开始合并行会数据表..."));
    const TWorkCopy copy =
        CopyToWorkTable(db, ledger, nullptr, source, QString(), srcServerId, targetServerId);
    ledger.guilds += copy.rows;
    TClashes clashes =
        FindClashes(db, GuildNameColumn(), source, copy.condition, target, ledger.guildWorkNames);
    if (!clashes.names.isEmpty()) {
        AddLog(QStringLiteral("开始修改冲突的行会名称,数量:") + Num(clashes.names.size()));
        RenameClashes(db, GuildNameRule(), ledger, clashes, copy.table, renameTable, srcServerId,
                      targetServerId);
    }
    ledger.progress.StepDone();
    AppendWorkTable(db, copy.table, target, clashes.appended, ledger.guildWorkNames);
    ledger.progress.StepDone();
    AddLog(QStringLiteral("行会数据表合并完成..."));
}

}  // namespace olvek::merge
