// The ledger's given names, the check before the swap, and the summary a
// run's report and results are made from.
#include "merge/names/MergeLedger.h"
#include "merge/sql/Quoting.h"

#include <QSet>

#include <functional>

namespace olvek::merge {

namespace {

// Names are looked up this many at a time.
constexpr qsizetype kCheckBatch = 10000;

// Each name becomes a quoted literal, and the literals are joined with commas to form an IN list.
QString Quoted(const QStringList& names) {
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString& name : names) {
        quoted << QuoteName(name);
    }
    return quoted.join(QLatin1Char(','));
}

// Calls `check` with `names` in slices of kCheckBatch until it returns a failure.
template <typename Check>
QString InBatches(const QStringList& names, Check check) {
    // For example, 25000 names give slices 0–9999, 10000–19999 and 20000–24999; an empty list
    // makes no call and passes, so an empty IN () is never built.
    for (qsizetype first = 0; first < names.size(); first += kCheckBatch) {
        const QString failure = check(names.mid(first, kCheckBatch));
        if (!failure.isEmpty()) {
            return failure;
        }
    }
    return QString();
}

// The sources are read-locked until the swap: counted now, they hold what
// the copies took.
QString CheckCount(TMergeDatabase& db, const TWorkTableRows& work, const QString& what) {
    qint64 expected = 0;
    for (const TWorkTableRows::TSource& source : work.sources) {
        // Each source is counted on its own server's connection and the counts are summed; an
        // empty condition becomes TRUE, so every row of that source counts.
        expected += source.db
                        ->SelectFirstText(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE %2")
                                              .arg(source.table, source.condition.isEmpty()
                                                                     ? QStringLiteral("TRUE")
                                                                     : source.condition),
                                          QStringLiteral("n"))
                        .toLongLong();
    }
    const qint64 actual = db.CountRows(work.table);
    // For example, sources of 1200 and 300 rows against 1499 rows in the work table fail, naming
    // 1500 expected and 1499 found.
    if (actual == expected) {
        return QString();
    }
    return QStringLiteral("%1数量不符,应为 %2,实为 %3").arg(what).arg(expected).arg(actual);
}

// Every row of `table` whose name equals a given name must be one it was given to.
QString CheckGivenNames(TMergeDatabase& db, const TGivenNames& given, const QString& table,
                        const TNameColumn& column, const QString& what) {
    // A name given twice is reported before the table is read, as the two names that Add recorded.
    if (!given.Conflict().isEmpty()) {
        return QStringLiteral("%1名称重复: %2").arg(what, given.Conflict());
    }
    // Keys are computed in SQL by the table column's own collation, so they match the keys
    // recorded in the ledger only if that is the collation the names were keyed by.
    const TNameCollation collation = TNameCollation::OfColumn(db, table, column.name);
    QStringList names;
    for (const TGivenNames::TGiven& entry : given.Names()) {
        names << entry.name;
    }
    const QString name = BackQuoted(column.name);
    // The IN list only narrows the rows read. Each row found is then judged by its key, so a row
    // that equals a given name under the collation also fails unless its id is one of the ids the
    // name was given to.
    return InBatches(names, [&](const QStringList& batch) {
        QString failure;
        db.ForEachRow(
            QStringLiteral("SELECT `%1` AS id, %2 AS k, %3 AS name FROM %4 WHERE %3 IN (%5)")
                .arg(column.id, collation.KeySQL(name), name, table, Quoted(batch)),
            {QStringLiteral("id"), QStringLiteral("k"), QStringLiteral("name")},
            [&](const QStringList& row) {
                const auto entry = given.Names().constFind(TNameKey::FromHex(row[1]));
                // Only the first offending row is reported; the remaining rows of the batch are
                // still read but ignored.
                if (failure.isEmpty() && (entry == given.Names().constEnd() ||
                                          !entry->ids.contains(row[0].toLongLong()))) {
                    failure = QStringLiteral("%1名称重复: %2 (%3 %4)")
                                  .arg(what, row[2], column.id, row[0]);
                }
            });
        return failure;
    });
}

// No new account name may be an account of `table`.
QString CheckAccountsFree(TMergeDatabase& db, const QStringList& newNames, const QString& table) {
    return InBatches(newNames, [&](const QStringList& batch) {
        // Only one taken name is reported per slice: the first row the query returns.
        const QString taken =
            db.SelectFirstText(QStringLiteral("SELECT sAccount FROM %1 WHERE sAccount IN (%2)")
                                   .arg(table, Quoted(batch)),
                               QStringLiteral("sAccount"));
        return taken.isEmpty() ? QString() : QStringLiteral("账号名称已存在: ") + taken;
    });
}

QString CheckAccounts(TMergeDatabase& db, const TMergeLedger& ledger,
                      const QString& mainAccountTable) {
    for (const TAccountTable& account : ledger.accountTables) {
        QStringList newNames;
        for (const TNewName& renamed : account.renames) {
            newNames << renamed.name;
        }
        // Each account table's new names are checked against the main account table first, then
        // against the table they came from.
        for (const QString& table : {mainAccountTable, account.table}) {
            const QString failure = CheckAccountsFree(db, newNames, table);
            if (!failure.isEmpty()) {
                return failure;
            }
        }
    }
    return QString();
}

}  // namespace

// Built once on first use and then shared, so every name check uses the same type, name column and
// id column.
const TNameColumn& ChrNameColumn() {
    static const TNameColumn column{TRenameType::ChrName, QStringLiteral("sChrName"),
                                    QStringLiteral("playerId")};
    return column;
}

const TNameColumn& GuildNameColumn() {
    static const TNameColumn column{TRenameType::GuildName, QStringLiteral("name"),
                                    QStringLiteral("guildId")};
    return column;
}

void TGivenNames::Add(const TNameKey& key, const QString& name, const QList<qint64>& ids) {
    // The first name wins: a later name with the same key leaves the entry as it was, and, if no
    // conflict has been recorded yet, records both names as "first / second".
    if (keys_.contains(key)) {
        if (conflict_.isEmpty()) {
            conflict_ = names_.value(key).name + QStringLiteral(" / ") + name;
        }
        return;
    }
    keys_.insert(key);
    names_.insert(key, {name, ids});
}

QString CheckMergeResult(TMergeDatabase& db, const TMergeLedger& ledger,
                         const TWorkTableRows& characters, const TWorkTableRows& guilds,
                         const QString& mainAccountTable) {
    // In order; the first failure ends the check.
    const std::function<QString()> checks[] = {
        [&] { return CheckCount(db, characters, QStringLiteral("角色")); },
        [&] { return CheckCount(db, guilds, QStringLiteral("行会")); },
        [&] {
            return CheckGivenNames(db, ledger.chrNames, characters.table, ChrNameColumn(),
                                   QStringLiteral("角色"));
        },
        [&] {
            return CheckGivenNames(db, ledger.guildNames, guilds.table, GuildNameColumn(),
                                   QStringLiteral("行会"));
        },
        [&] { return CheckAccounts(db, ledger, mainAccountTable); },
    };
    for (const auto& check : checks) {
        const QString failure = check();
        if (!failure.isEmpty()) {
            return failure;
        }
    }
    return QString();
}

TMergeSummary SummarizeMerge(const TMergeLedger& ledger, int mainServerId, bool mainChanged) {
    TMergeSummary summary;
    for (const TMergeLedger::TSubCounts& merged : ledger.subs) {
        TMergeSummary::TSub sub{merged.serverId, merged.copied, merged.leftOut};
        // The whole rename list is scanned once for each sub-partition, counting that
        // sub-partition's renames by type and, separately, its UUID renames.
        for (const TRenameRecord& rename : ledger.renames) {
            if (rename.srcServerId == sub.serverId) {
                ++sub.renames[rename.type];
                sub.uuids += rename.isUUID ? 1 : 0;
            }
        }
        summary.subs << sub;
    }
    summary.mainServerId = mainServerId;
    summary.charactersBefore = ledger.mainCharactersBefore;
    // When the main partition was not changed, the after counts repeat the before counts, so the
    // summary shows no change even though the work tables were filled.
    summary.charactersAfter = mainChanged ? ledger.characters : ledger.mainCharactersBefore;
    summary.guildsBefore = ledger.mainGuildsBefore;
    summary.guildsAfter = mainChanged ? ledger.guilds : ledger.mainGuildsBefore;
    return summary;
}

}  // namespace olvek::merge
