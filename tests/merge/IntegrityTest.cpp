// Whole runs against partitions a real operator can have, checked on the live
// tables afterwards: names stay distinct as the server compares them, every
// sub-partition character stays with its own player's account, every changed
// name is in the rename log as it was stored, and the guard knows the merged
// servers.
#include "merge/run/MergeRun.h"
#include "tests/merge/MergeFixture.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

// A character or guild row, names as stored.
struct Row {
    int serverId = 0;
    QString account;  // characters only
    QString name;
};

// A rename-log row.
struct Rename {
    int srcServerId = 0;
    QString src;
    QString target;
    int type = 0;
    bool isUUID = false;
};

// The guard's refusal of a sub-partition merged before.
QString MergedBefore(int serverId) {
    return QStringLiteral("主分区 servers.mergedServers 显示已经合并过[%1]区数据了, 禁止重复合区。")
        .arg(serverId);
}

QString FromHex(const QString& hex) {
    return QString::fromUtf8(QByteArray::fromHex(hex.toLatin1()));
}

class IntegrityTest : public testing::Test {
public:  // the case table arranges and checks through these
    // Main 5 and sub 2 share the main database; sub 3 and sub 6 share a
    // second one (one account table), sub 4 has a third.
    void SetUp() override {
        mainDb = fixture.CreateDatabase();
        subDb = fixture.CreateDatabase();
        otherDb = fixture.CreateDatabase();
        partitions = {{5, fixture.AddPartition(5, mainDb)},
                      {2, fixture.AddPartition(2, mainDb)},
                      {3, fixture.AddPartition(3, subDb)},
                      {6, fixture.AddPartition(6, subDb)},
                      {4, fixture.AddPartition(4, otherDb)}};
        frontEnd.mainFolder = partitions[5].folder;
        frontEnd.subFolders = {partitions[2].folder, partitions[3].folder, partitions[6].folder,
                               partitions[4].folder};
    }

    QString Db(int serverId) { return partitions[serverId].database; }
    void Accounts(int serverId, const QStringList& names) {
        for (const QString& name : names) {
            fixture.AddAccount(Db(serverId), name);
        }
    }
    void Character(int serverId, const QString& account, const QString& name) {
        fixture.AddCharacter(partitions[serverId], ++nextId + serverId * 1000, account, name);
    }
    void Guild(int serverId, const QString& name) {
        fixture.AddGuild(partitions[serverId], ++nextId + serverId * 1000, name);
    }

    // Rows by id: id, serverId, account and name, the names hex-coded so they
    // arrive byte for byte.
    QHash<qint64, Row> Rows(const QString& database, const QString& table, const QString& id,
                            const QString& account, const QString& name) {
        QHash<qint64, Row> rows;
        for (const QString& line : fixture.Values(
                 database, QStringLiteral("SELECT CONCAT_WS(',', %1, serverId, HEX(%2), HEX(%3)) "
                                          "FROM %4")
                               .arg(id, account, name, table))) {
            const QStringList f = line.split(QLatin1Char(','));
            rows.insert(f[0].toLongLong(), {f[1].toInt(), FromHex(f[2]), FromHex(f[3])});
        }
        return rows;
    }
    QHash<qint64, Row> Characters(const QString& database, const QString& table) {
        return Rows(database, table, QStringLiteral("playerId"), QStringLiteral("sAccount"),
                    QStringLiteral("sChrName"));
    }
    QHash<qint64, Row> Guilds(const QString& database, const QString& table) {
        return Rows(database, table, QStringLiteral("guildId"), QStringLiteral("''"),
                    QStringLiteral("name"));
    }
    QList<Rename> Renames() {
        QList<Rename> renames;
        for (const QString& line : fixture.Values(
                 mainDb, QStringLiteral("SELECT CONCAT_WS(',', srcServerId, HEX(src), HEX(target), "
                                        "type, isUUID) FROM merge_rename"))) {
            const QStringList f = line.split(QLatin1Char(','));
            renames.append({f[0].toInt(), FromHex(f[1]), FromHex(f[2]), f[3].toInt(), f[4] == "1"});
        }
        return renames;
    }
    // The name as the scripts' utf8 columns compare it.
    QString Key(const QString& name) {
        QString& key = keys[name];
        if (key.isEmpty()) {
            key = fixture.Value(mainDb,
                                QStringLiteral("SELECT HEX(WEIGHT_STRING(CONVERT(%1 USING utf8mb3) "
                                               "COLLATE utf8mb3_general_ci AS CHAR(64)))")
                                    .arg(test::SqlQuoted(name)));
        }
        return key;
    }

    // Every row of the sub-partitions and the main partition before the run.
    void Snapshot() {
        for (auto p = partitions.begin(); p != partitions.end(); ++p) {
            const QString suffix = QString::number(p.key());
            before.characters.insert(Characters(p->database, "players_" + suffix));
            before.guilds.insert(Guilds(p->database, "guilds_" + suffix));
            before.accounts[p->database] =
                fixture.Values(p->database, QStringLiteral("SELECT sAccount FROM account"));
        }
    }

    // Each changed name stands in the rename log as stored; each log row of
    // the kind describes what its source rows became; names are distinct
    // under the collation but for names equal within one partition before.
    void ExpectNamesAccountedFor(const QHash<qint64, Row>& original,
                                 const QHash<qint64, Row>& merged, int type) {
        QHash<QPair<int, QString>, QString> logged;
        for (const Rename& rename : Renames()) {
            if (rename.type == type) {
                EXPECT_FALSE(logged.contains({rename.srcServerId, rename.src}))
                    << "logged twice: " << rename.src.toStdString();
                logged.insert({rename.srcServerId, rename.src}, rename.target);
            }
        }
        QHash<QString, QList<qint64>> byKey;
        for (auto row = merged.begin(); row != merged.end(); ++row) {
            const Row& was = original[row.key()];
            const auto log = logged.constFind({was.serverId, was.name});
            if (log != logged.constEnd()) {
                EXPECT_EQ(row->name, *log) << was.name.toStdString();
            } else {
                EXPECT_EQ(row->name, was.name);
            }
            byKey[Key(row->name)] << row.key();
        }
        for (const QList<qint64>& ids : byKey) {
            for (qint64 id : ids) {
                const Row& first = original[ids.front()];
                EXPECT_TRUE(original[id].serverId == first.serverId &&
                            original[id].name == first.name)
                    << "two rows named alike: " << merged[id].name.toStdString() << " / "
                    << merged[ids.front()].name.toStdString();
            }
        }
    }

    // A player is an account of one account table: each keeps one account
    // name after the merge, and no two players share one.
    void ExpectPlayersKeepTheirOwnAccounts(const QHash<qint64, Row>& merged) {
        QHash<QString, QString> playerOfAccount;  // account key -> player
        QHash<QString, QString> accountOfPlayer;
        for (auto row = merged.begin(); row != merged.end(); ++row) {
            const Row& was = before.characters[row.key()];
            const QString player = Db(was.serverId) + '/' + Key(was.account);
            const QString account = Key(row->account);
            EXPECT_EQ(accountOfPlayer.value(player, account), account)
                << "one player under two accounts: " << was.account.toStdString();
            accountOfPlayer[player] = account;
            EXPECT_EQ(playerOfAccount.value(account, player), player)
                << "two players under one account: " << row->account.toStdString();
            playerOfAccount[account] = player;
        }
    }

    void ExpectSoundMerge() {
        const QHash<qint64, Row> characters = Characters(mainDb, "players_5");
        EXPECT_EQ(characters.size(), before.characters.size());
        ExpectNamesAccountedFor(before.characters, characters, 2);
        ExpectNamesAccountedFor(before.guilds, Guilds(mainDb, "guilds_5"), 3);
        ExpectPlayersKeepTheirOwnAccounts(characters);
        // The guard knows every merged sub-partition: all of them (it names
        // the first) and each one alone.
        EXPECT_EQ(test::GuardRefusal(frontEnd.Request()), MergedBefore(2));
        for (const int serverId : {2, 3, 6, 4}) {
            test::TRecordingFrontEnd one;
            one.mainFolder = frontEnd.mainFolder;
            one.subFolders = {partitions[serverId].folder};
            EXPECT_EQ(test::GuardRefusal(one.Request()), MergedBefore(serverId));
        }
    }

    test::TestPartitions fixture;
    test::TRecordingFrontEnd frontEnd;
    QString mainDb;
    QString subDb;
    QString otherDb;
    QHash<int, test::TestPartition> partitions;
    qint64 nextId = 0;
    QHash<QString, QString> keys;
    struct {
        QHash<qint64, Row> characters;
        QHash<qint64, Row> guilds;
        QHash<QString, QStringList> accounts;
    } before;
};

struct WholeRun {
    const char* title;
    std::function<void(IntegrityTest&)> arrange;
    // What this case shows beyond the checks every run gets.
    std::function<void(IntegrityTest&)> expect;
};

class IntegrityRun : public IntegrityTest, public testing::WithParamInterface<WholeRun> {};

TEST_P(IntegrityRun, KeepsEveryPlayerApartAndEveryRenameOnRecord) {
    GetParam().arrange(*this);
    Snapshot();
    ASSERT_EQ(TMergeRun(frontEnd, frontEnd.Request()).Run().outcome, TRunOutcome::Success)
        << frontEnd.lines.join('\n').toStdString() << "\n"
        << (frontEnd.boxes.isEmpty() ? QString() : frontEnd.boxes.back().text).toStdString();
    ExpectSoundMerge();
    if (GetParam().expect) {
        GetParam().expect(*this);
    }
}

QString AccountOf(IntegrityTest& t, const char* name) {
    return t.fixture.Value(
        t.mainDb, QStringLiteral("SELECT sAccount FROM players_5 WHERE BINARY sChrName = %1")
                      .arg(test::SqlQuoted(QString::fromUtf8(name))));
}

const WholeRun kWholeRuns[] = {
    {"SubAccountTakesNoNameItsOwnTableHolds",
     [](IntegrityTest& t) {  // SS would become SS1, which the sub already has
         t.Accounts(5, {"SS"});
         t.Accounts(3, {"SS", "SS1"});
         t.Character(5, "SS", "m");
         t.Character(3, "SS", "a");
         t.Character(3, "SS1", "b");
     },
     [](IntegrityTest& t) {
         EXPECT_EQ(AccountOf(t, "a"), QStringLiteral("SS2"));
         EXPECT_EQ(AccountOf(t, "b"), QStringLiteral("SS1"));
     }},
    {"AccountCandidatesCompareIgnoringCase",
     [](IntegrityTest& t) {  // Zed1 is main's zed1 under the collation
         t.Accounts(5, {"zed", "zed1"});
         t.Accounts(3, {"Zed"});
         t.Character(5, "zed", "m1");
         t.Character(5, "zed1", "m2");
         t.Character(3, "Zed", "c");
     },
     [](IntegrityTest& t) { EXPECT_EQ(AccountOf(t, "c"), QStringLiteral("Zed2")); }},
    {"AccountTablesOfTwoSubDatabasesClashWithEachOther",
     [](IntegrityTest& t) {  // carol of sub 3 and carol of sub 4 are two players
         t.Accounts(3, {"carol"});
         t.Accounts(4, {"carol"});
         t.Character(3, "carol", "c3");
         t.Character(4, "carol", "c4");
     },
     [](IntegrityTest& t) {
         EXPECT_EQ(AccountOf(t, "c3"), QStringLiteral("carol"));
         EXPECT_EQ(AccountOf(t, "c4"), QStringLiteral("carol1"));
     }},
    {"TwoSubPartitionsOfOneAccountTableKeepOnePlayerTogether",
     [](IntegrityTest& t) {  // sub 3 and sub 6 share an account table
         t.Accounts(5, {"alice"});
         t.Accounts(3, {"alice"});
         t.Character(5, "alice", "m");
         t.Character(3, "alice", "a3");
         t.Character(6, "alice", "a6");
     },
     [](IntegrityTest& t) {
         EXPECT_EQ(AccountOf(t, "a3"), QStringLiteral("alice1"));
         EXPECT_EQ(AccountOf(t, "a6"), QStringLiteral("alice1"));
     }},
    {"CharacterCandidateHeldByTheSource",
     [](IntegrityTest& t) {  // abc would become S2.abc, which sub 2 has
         t.Character(5, "x", "abc");
         t.Character(2, "x", "abc");
         t.Character(2, "x", "S2.abc");
     },
     nullptr},
    {"CaseVariantsOfOneClashingName",
     [](IntegrityTest& t) {  // abc and ABC both clash with Abc
         t.Character(5, "x", "Abc");
         t.Character(2, "x", "abc");
         t.Character(2, "x", "ABC");
     },
     nullptr},
    {"CharacterNameTwiceInTheSource",
     [](IntegrityTest& t) {  // one rename, both rows take it
         t.Character(5, "x", "dup");
         t.Character(2, "x", "dup");
         t.Character(2, "y", "dup");
     },
     [](IntegrityTest& t) {
         EXPECT_EQ(t.fixture.Value(
                       t.mainDb, "SELECT COUNT(*) FROM players_5 WHERE BINARY sChrName = 'S2.dup'"),
                   QStringLiteral("2"));
     }},
    {"CandidateEqualUnderTheCollationToASourceName",
     [](IntegrityTest& t) {  // S2.Neo is s2.NEO with a trailing blank to the server
         t.Character(5, "x", "Neo");
         t.Character(2, "x", "Neo");
         t.Character(2, "x", "s2.NEO ");
     },
     nullptr},
    {"GuildCandidateHeldByTheSource",
     [](IntegrityTest& t) {  // g would become S2.g, which sub 2 has
         t.Guild(5, "g");
         t.Guild(2, "g");
         t.Guild(2, "S2.g");
         t.Guild(3, "s2.G");
     },
     nullptr},
    {"MergedServersWrittenWithoutItsLastComma",
     [](IntegrityTest& t) {
         t.fixture.Exec(t.mainDb, "UPDATE servers SET mergedServers = '5' WHERE serverId = 5");
     },
     [](IntegrityTest& t) {
         EXPECT_EQ(
             t.fixture.Value(t.mainDb, "SELECT mergedServers FROM servers WHERE serverId = 5"),
             QStringLiteral("5,2,3,6,4,"));
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, IntegrityRun, testing::ValuesIn(kWholeRuns),
                         [](const testing::TestParamInfo<WholeRun>& info) {
                             return std::string(info.param.title);
                         });

TEST_F(IntegrityTest, LegacyZeroDatesCopyUnderAStrictGlobalMode) {
    Character(5, "x", "m");
    Character(2, "x", "s2");
    Character(3, "y", "s3");
    for (const int serverId : {5, 2, 3}) {
        fixture.Exec(Db(serverId), QStringLiteral("UPDATE players_%1 SET dUpdateDate = "
                                                  "'0000-00-00 00:00:00'")
                                       .arg(serverId));
    }
    // The merge's own connections take the server's global mode.
    const QString global = fixture.Value(mainDb, QStringLiteral("SELECT @@GLOBAL.sql_mode"));
    fixture.Exec(mainDb, QStringLiteral("SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, "
                                        "',NO_ZERO_DATE,NO_ZERO_IN_DATE')"));
    const TRunOutcome outcome = TMergeRun(frontEnd, frontEnd.Request()).Run().outcome;
    fixture.Exec(mainDb, QStringLiteral("SET GLOBAL sql_mode = %1").arg(test::SqlQuoted(global)));
    ASSERT_EQ(outcome, TRunOutcome::Success) << frontEnd.lines.join('\n').toStdString();
    EXPECT_EQ(
        fixture.Value(mainDb, QStringLiteral("SELECT COUNT(*) FROM players_5 WHERE "
                                             "CAST(dUpdateDate AS CHAR) = '0000-00-00 00:00:00'")),
        QStringLiteral("3"));
}

}  // namespace
}  // namespace olvek::merge
