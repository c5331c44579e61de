// The account, character and guild merges of one sub-partition: the names
// that clash are found, renamed by the rules and recorded, and the rows
// brought into the main partition's work tables with their new names.
#include "merge/names/NameMerges.h"

#include "merge/names/CharacterAccounts.h"
#include "merge/names/RenameRules.h"
#include "merge/names/RenamedRows.h"
#include "merge/names/WorkFills.h"
#include "merge/record/RenameLog.h"
#include "merge/record/RunLog.h"
#include "merge/sql/ServerNames.h"

#include <QSet>

#include <stdexcept>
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

// Makes the sub-partition's work table beside `source`, empty and without
// plain keys, which nobody reads it by: it takes its rows once the main
// partition's work table has them.
QString MakeSubWorkTable(TMergeDatabase& db, TMergeLedger& ledger, const QString& source) {
    const QString work = WorkTableOf(source);
    if (!ledger.subWorkTables.contains(work)) {
        ledger.subWorkTables << work;
    }
    AddLog(QStringLiteral("创建临时表:") + work + QStringLiteral(" , 完成,开始复制表数据..."));
    CreateWorkTable(db, source, work, TDeferredKeys::Of(db, source));
    ledger.progress.StepDone();
    AddLog(QStringLiteral("临时表:") + work + QStringLiteral(" , 复制数据完成."));
    return work;
}

// The rows of `source` the merge brings, before any rename is decided.
TRenamedRows RowsToBring(TMergeDatabase& db, const TNameColumn& column, const QString& source,
                         const QString& condition, int targetServerId) {
    TRenamedRows rows;
    rows.source = source;
    rows.condition = condition;
    rows.targetServerId = targetServerId;
    rows.idColumn = column.id;
    rows.nameColumn = column.name;
    rows.nameDefinition =
        TNameCollation::OfColumn(db, source, column.name).ColumnDefinition(kNewNameLength);
    return rows;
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
    qint64 rows = 0;  // of the source that the work table holds
};

// The source is read once, by its names' keys, and compared with the keys of
// the target's names (read from the target the first time): the target
// needs no index, and its plain keys are built only after the loop. The
// source's scan also tells which of its rows the work table holds (`copied`),
// and how many.
TClashes FindClashes(TMergeDatabase& db, const TNameColumn& column, const QString& source,
                     const QString& copied, const QString& target, TWorkNames& work) {
    TClashes clashes{TNameCollation::OfColumn(db, target, column.name), {}, {}, {}, {}, 0};
    if (!work.read) {
        clashes.collation.AddColumnKeys(db, target, column.name, work.keys);
        work.read = true;
    }
    const QString name = BackQuoted(column.name);
    db.ForEachRow(
        QStringLiteral("SELECT %1 AS id, %2 AS name, %3 AS k, (%4) IS TRUE AS c FROM %5")
            .arg(BackQuoted(column.id), name, clashes.collation.KeySQL(name), copied, source),
        {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("k"), QStringLiteral("c")},
        [&](const QStringList& row) {
            const bool isCopied = row[3] == QLatin1String("1");
            clashes.rows += isCopied ? 1 : 0;
            if (row[2].isEmpty()) {  // no name, no key
                return;
            }
            const TNameKey key = TNameKey::FromHex(row[2]);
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

// Writes the renamed rows into `table`; raises when they are not the
// `expected` number of rows the clashes were found among: the source changed.
qint64 InsertExpectedRows(TMergeDatabase& db, const TRenamedRows& rows, const QString& table,
                          TTargetTable target, qint64 expected) {
    const qint64 written = InsertRenamedRows(db, rows, table, target);
    if (written != expected) {
        throw std::runtime_error(
            QStringLiteral("%1 写入 %2 行, 应为 %3 行")
                .arg(table, QString::number(written), QString::number(expected))
                .toStdString());
    }
    return written;
}

// Appends the renamed rows to the main partition's work table, once its own
// copy is in, and then gives the same rows to the sub-partition's work
// table. The target's names now include the appended ones.
void AppendRenamedRows(TMergeDatabase& db, TWorkFills* fills, const TRenamedRows& rows,
                       const TClashes& clashes, const QString& target, const QString& work,
                       TWorkNames& targetNames) {
    if (fills != nullptr) {
        fills->Take(target);
    }
    InsertExpectedRows(db, rows, target, TTargetTable::HoldsRows, clashes.rows);
    CheckNewNames(db, rows, target);
    for (const TNameKey& key : clashes.appended) {
        targetNames.keys.insert(key);
    }
    const TWorkFills::Fill fill = [rows, work, expected = clashes.rows](TMergeDatabase& db) {
        return InsertExpectedRows(db, rows, work, TTargetTable::Fresh, expected);
    };
    if (fills != nullptr) {
        fills->Add(work, fill);
    } else {
        fill(db);
    }
}

// Gives the clashing names of the rows to bring new ones. A new name must
// not be any name of the target, of the source or given before in this
// run. Rename rows go to the rename log a batch at a time.
void RenameClashes(TMergeDatabase& db, const TNameRule& rule, TMergeLedger& ledger, TClashes& found,
                   TRenamedRows& renamed, const QString& renameTable, int srcServerId,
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
    int batch = 0;  // names in the batch
    const auto flush = [&] {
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
            renamed.names.append({id, name, chosen.name});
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

const QString kAccountColumn = QStringLiteral("sAccount");

// The account names of `source` that `target` holds too, each exact name
// once.
QStringList AccountsHeldByTarget(TMergeDatabase& db, const QString& source,
                                 const QString& target) {
    return Distinct(db.SelectTexts(
        QStringLiteral("select sAccount from %1 where sAccount in (SELECT `sAccount` FROM %2)")
            .arg(source, target),
        kAccountColumn));
}

// An account name that another sub-partition's account table brings into
// the main partition in this run belongs to another player: it clashes too.
void AddAccountsBroughtByOthers(QStringList& clashes, const QList<TAccountName>& own,
                                const TMergeLedger& ledger, const QString& sourceDatabase) {
    QSet<QString> clashing(clashes.begin(), clashes.end());
    for (const TAccountName& name : own) {
        const auto brought = ledger.accountsBrought.constFind(name.key);
        if (brought != ledger.accountsBrought.constEnd() && *brought != sourceDatabase &&
            !clashing.contains(name.name)) {
            clashes << name.name;
            clashing.insert(name.name);
        }
    }
}

// The keys a new account name must avoid: the target's names, the source's
// own and those every account table brings in this run.
void TakeAccountNames(TMergeDatabase& db, const TNameCollation& collation, const QString& target,
                      const QList<TAccountName>& own, const TMergeLedger& ledger,
                      TNameKeySet& keys) {
    keys.reserve(kAccountSetSize);
    collation.AddColumnKeys(db, target, kAccountColumn, keys);
    for (const TAccountName& name : own) {
        keys.insert(name.key);
    }
    for (auto brought = ledger.accountsBrought.keyBegin();
         brought != ledger.accountsBrought.keyEnd(); ++brought) {
        keys.insert(*brought);
    }
}

// Records a new name (type 1 rename rows) for each of `clashes`. A second
// sub-partition of the same account table has the same players, so it gets
// the same new names.
void RecordAccountRenames(TMergeDatabase& db, TMergeLedger& ledger, TAccountTable& table,
                          const QStringList& clashes, TTakenNames& taken,
                          const QString& renameTable, int srcServerId, int targetServerId) {
    TRenameRows rows(&ledger.renames);
    int added = 0;
    for (const QString& name : clashes) {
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
}

// What the account table brings into the main partition: its names that
// keep their name, and the new ones.
void NoteAccountsBrought(TMergeLedger& ledger, const QList<TAccountName>& own,
                         const QStringList& clashes, const TAccountTable& table,
                         TTakenNames& taken, const QString& sourceDatabase) {
    const QSet<QString> clashing(clashes.begin(), clashes.end());
    for (const TAccountName& name : own) {
        if (!clashing.contains(name.name)) {
            ledger.accountsBrought.insert(name.key, sourceDatabase);
        }
    }
    for (const TNewName& renamed : table.renames) {
        ledger.accountsBrought.insert(taken.KeyOf(renamed.name), sourceDatabase);
    }
}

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
    QStringList clashes = AccountsHeldByTarget(db, source, target);
    const TNameCollation collation = TNameCollation::OfColumn(db, target, kAccountColumn);
    QList<TAccountName> own;
    collation.ForEachName(db, source, kAccountColumn,
                          [&own](const QString& name, const TNameKey& key) {
                              own.append({name, key});
                          });
    AddAccountsBroughtByOthers(clashes, own, ledger, sourceDatabase);
    TAccountTable& table = ledger.accountTables[sourceDatabase];
    table.table = source;
    TNameKeySet keys;
    TTakenNames taken(db, collation, keys);
    if (!clashes.isEmpty()) {
        AddLog(QStringLiteral("发现冲突账号名称数量:") + Num(clashes.size()));
        TakeAccountNames(db, collation, target, own, ledger, keys);
        PrefetchAccountCandidates(taken, clashes);
        RecordAccountRenames(db, ledger, table, clashes, taken, renameTable, srcServerId,
                             targetServerId);
        AddLog(QStringLiteral("账号合并完成..."));
    }
    NoteAccountsBrought(ledger, own, clashes, table, taken, sourceDatabase);
}

void MergePlayers(TMergeDatabase& db, TMergeLedger& ledger, const QString& characterFilter,
                  const QString& source, const QString& target, const QString& renameTable,
                  int srcServerId, int targetServerId, TWorkFills* fills) {
    AddLog(QStringLiteral("开始合并角色数据表..."));
    const QString work = MakeSubWorkTable(db, ledger, source);
    TRenamedRows rows =
        RowsToBring(db, ChrNameColumn(), source,
                    SubPartitionRows(KeptCharacters(characterFilter), srcServerId), targetServerId);
    AddCharacterAccountRenames(db, rows, renameTable, srcServerId);
    AddLog(QStringLiteral("修改冲突的角色名账号修改完毕!"));

    TClashes clashes =
        FindClashes(db, ChrNameColumn(), source, rows.condition, target, ledger.chrWorkNames);
    AddLog(QStringLiteral("开始修改冲突的角色名,数量") + Num(clashes.names.size()));
    if (!clashes.names.isEmpty()) {
        RenameClashes(db, ChrNameRule(), ledger, clashes, rows, renameTable, srcServerId,
                      targetServerId);
    }
    ledger.progress.StepDone();
    AddLog(QStringLiteral("修改冲突的角色名称完成,开始进行角色数据合并..."));
    TMergeLedger::TSubCounts counts{srcServerId, clashes.rows, 0};
    if (!characterFilter.isEmpty()) {
        counts.leftOut = db.SelectFirstText(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE "
                                                           "serverId = %2")
                                                .arg(source, Num(srcServerId)),
                                            QStringLiteral("n"))
                             .toLongLong() -
                         clashes.rows;
    }
    ledger.subs << counts;
    AppendRenamedRows(db, fills, rows, clashes, target, work, ledger.chrWorkNames);
    ledger.characters += clashes.rows;
    ledger.progress.StepDone();
    AddLog(QStringLiteral("角色数据合并完成"));
}

void MergeGuilds(TMergeDatabase& db, TMergeLedger& ledger, const QString& source,
                 const QString& target, const QString& renameTable, int srcServerId,
                 int targetServerId) {
    AddLog(QStringLiteral("开始合并行会数据表..."));
    const QString work = MakeSubWorkTable(db, ledger, source);
    TRenamedRows rows = RowsToBring(db, GuildNameColumn(), source,
                                    SubPartitionRows(QString(), srcServerId), targetServerId);
    TClashes clashes =
        FindClashes(db, GuildNameColumn(), source, rows.condition, target, ledger.guildWorkNames);
    if (!clashes.names.isEmpty()) {
        AddLog(QStringLiteral("开始修改冲突的行会名称,数量:") + Num(clashes.names.size()));
        RenameClashes(db, GuildNameRule(), ledger, clashes, rows, renameTable, srcServerId,
                      targetServerId);
    }
    ledger.progress.StepDone();
    AppendRenamedRows(db, nullptr, rows, clashes, target, work, ledger.guildWorkNames);
    ledger.guilds += clashes.rows;
    ledger.progress.StepDone();
    AddLog(QStringLiteral("行会数据表合并完成..."));
}

}  // namespace olvek::merge
