// The batch sizes of the rename statements, observed on the statements sent
// to a real server.
#include "merge/names/NameMerges.h"
#include "merge/record/RenameLog.h"
#include "merge/sql/ManagerDatabase.h"
#include "tests/merge/MergeFixture.h"
#include "tests/support/TestMySql.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

// Runs the rename merges against a real MySQL or MariaDB server and checks how many entries each
// recorded statement carries. SetUp creates a fresh database with partitions 1 and 2, connects a
// manager and wraps it twice, last in a recorder that keeps the text of every statement the merges
// send. It also creates the rename log table from the merge-rename script, with each "%s" replaced
// by the qualified table name. Each test fills tables from the server's numeric sequence tables
// and runs MergeAccounts, MergePlayers or MergeGuilds through the recorder. It then counts entries
// per recorded statement and queries the resulting rows.
class BatchingTest : public testing::Test {
protected:
    void SetUp() override {
        database = fixture.CreateDatabase();
        fixture.AddPartition(1, database);
        fixture.AddPartition(2, database);
        const test::MySqlServer& server = test::testMySqlServer();
        manager = db::CreateDBManager(QStringLiteral("MySQL"), server.host, database, server.user,
                                      server.password, server.port);
        managerDb = std::make_unique<TManagerDatabase>(*manager);
        recording = std::make_unique<test::TRecordingDatabase>(*managerDb);
        renameTable = QualifiedTableName(database, QStringLiteral("merge_rename"));
        manager->ExecSQL(
            QString(LoadMergeRenameScript()).replace(QLatin1String("%s"), renameTable));
    }
    // Needs SetUp to have set `database`, as does AddCharacters.
    QString Table(const char* name) { return QualifiedTableName(database, QLatin1String(name)); }
    // Characters 1..count on server `serverId`, named n<i>, of account a<i>.
    void AddCharacters(int serverId, int count) {
        // Server 2, sequence value 42 gives playerId 200042, account a42, name n42; every serverId
        // other than 1 writes into players_2.
        fixture.Exec(database, QStringLiteral(
                                   "INSERT INTO %1 (playerId, serverId, sAccount, sChrName) SELECT "
                                   "%2 * 100000 + seq, %2, CONCAT('a', seq), CONCAT('n', seq) "
                                   "FROM `%3`.seq_1_to_%4")
                                   .arg(Table(serverId == 1 ? "players_1" : "players_2"))
                                   .arg(serverId)
                                   .arg(database)
                                   .arg(count));
    }
    // How many entries each statement that starts with `head` carries.
    QList<int> EntriesPerStatement(const QString& head, const QString& entryStart) {
        QList<int> entries;
        // For example, "(2,1," opens one rename tuple for server 2 into server 1, so a statement
        // with 9999 such tuples yields 9999.
        for (const QString& statement : recording->StartingWith(head)) {
            entries << static_cast<int>(statement.count(entryStart));
        }
        return entries;
    }

    test::TestPartitions fixture;
    QString database;
    QString renameTable;
    // Declared in wrapping order, so the recorder is destroyed before the database it wraps, and
    // that before the manager.
    std::unique_ptr<db::TDBManager> manager;
    std::unique_ptr<TManagerDatabase> managerDb;
    std::unique_ptr<test::TRecordingDatabase> recording;
    TMergeLedger ledger;
};

TEST_F(BatchingTest, AccountRenamesGoInBatchesOf9999ThenTenThousand) {
    // A second database serves as the sub-partition whose account table is merged into the main
    // one.
    fixture.Exec(database, QStringLiteral("CREATE DATABASE `%1_sub`").arg(database));
    fixture.Exec(
        database,
        QStringLiteral("CREATE TABLE `%1_sub`.account LIKE %2").arg(database, Table("account")));
    // Ten thousand accounts, a1 to a10000, exist in both places, so every account clashes and
    // needs a rename.
    fixture.Exec(
        database,
        QStringLiteral("INSERT INTO %1 (sAccount) SELECT CONCAT('a', seq) FROM `%2`.seq_1_to_10000")
            .arg(Table("account"), database));
    fixture.Exec(database, QStringLiteral("INSERT INTO `%1_sub`.account SELECT * FROM %2")
                               .arg(database, Table("account")));
    // The trailing 2 and 1 match the "(2,1," prefix counted below.
    MergeAccounts(*recording, ledger, database + QStringLiteral("_sub"),
                  QualifiedTableName(database + QStringLiteral("_sub"), QStringLiteral("account")),
                  Table("account"), renameTable, 2, 1);
    fixture.Exec(database, QStringLiteral("DROP DATABASE `%1_sub`").arg(database));
    // The 10,000 renames are split as 9999 in the first statement and 1 in the second.
    EXPECT_EQ(
        EntriesPerStatement(QStringLiteral("INSERT INTO ") + renameTable, QStringLiteral("(2,1,")),
        (QList<int>{9999, 1}));
    // The candidates are keyed a suffix at a time for all names still without
    // a free one: a1 to a999 try ten candidates each, yet a statement per
    // candidate would be thousands.
    const qsizetype keyStatements = std::count_if(
        recording->statements.begin(), recording->statements.end(),
        [](const QString& sql) { return sql.contains(QLatin1String(" AS i, MD5(")); });
    // A bound well under the thousands of per-candidate statements shows the candidates were keyed
    // in bulk.
    EXPECT_LT(keyStatements, 100);

    // The renames carried into the sub-partition's characters: a keyed map
    // of 10,000 renames a statement, joined by the statement that writes
    // the rows, once into each of the two work tables; nothing is updated
    // afterwards.
    AddCharacters(2, 10000);
    // Clearing here leaves only the statements sent by MergePlayers for the checks below.
    recording->statements.clear();
    MergePlayers(*recording, ledger, QString(), Table("players_2"), Table("players_1"), renameTable,
                 2, 1);
    // One insert into the rename map for each of the two work tables, each holding all 10,000
    // renames.
    EXPECT_EQ(recording->StartingWith(QStringLiteral("INSERT INTO olvek_account_renames")).size(),
              2);
    EXPECT_TRUE(recording->StartingWith(QStringLiteral("UPDATE ")).isEmpty());
    // Every character now carries its account's new name: a42 finds a421 to
    // a429 taken and becomes a42a.
    EXPECT_EQ(fixture.Value(database,
                            QStringLiteral("SELECT COUNT(*) FROM %1 p JOIN %2 r ON r.type = 1 AND "
                                           "BINARY p.sAccount = r.target AND r.src = CONCAT('a', "
                                           "p.playerId - 200000)")
                                .arg(Table("players_1"), renameTable)),
              QStringLiteral("10000"));
    // The sub-partition's work table holds the same rows.
    for (const char* table : {"players_1", "players_2_temp"}) {
        EXPECT_EQ(
            fixture.Value(database, QStringLiteral("SELECT sAccount FROM %1 WHERE sChrName = 'n42' "
                                                   "AND playerId > 200000")
                                        .arg(Table(table))),
            QStringLiteral("a42a"))
            << table;
    }
}

TEST_F(BatchingTest, NameRenamesGoInBatchesOf10001ThenTenThousandBeforeTheRows) {
    struct Case {
        int clashes;
        QList<int> renameRows;  // per statement
        QList<int> newNames;    // per statement into the map a copy joins
    };
    // With 10001 clashes the rename log takes one statement of 10001 while each map is filled as
    // 10000 then 1. With 10002 the log splits 10001 then 1 and each map 10000 then 2.
    for (const Case& c : {Case{10001, {10001}, {10000, 1}}, Case{10002, {10001, 1}, {10000, 2}}}) {
        SCOPED_TRACE(c.clashes);
        // Tables and ledger are emptied so the second case does not see the first case's rows or
        // renames.
        fixture.Exec(database, QStringLiteral("DELETE FROM %1").arg(Table("players_1")));
        fixture.Exec(database, QStringLiteral("DELETE FROM %1").arg(Table("players_2")));
        fixture.Exec(database, QStringLiteral("DELETE FROM %1").arg(renameTable));
        ledger = TMergeLedger();
        // The same sequence on both servers gives identical names n1 to nN, so every server 2
        // character clashes.
        AddCharacters(1, c.clashes);
        AddCharacters(2, c.clashes);
        recording->statements.clear();
        MergePlayers(*recording, ledger, QString(), Table("players_2"), Table("players_1"),
                     renameTable, 2, 1);

        EXPECT_EQ(EntriesPerStatement(QStringLiteral("INSERT INTO ") + renameTable,
                                      QStringLiteral("(2,1,")),
                  c.renameRows);
        // The map is filled once per work table, so the per-statement counts appear twice in a
        // row.
        EXPECT_EQ(EntriesPerStatement(QStringLiteral("INSERT INTO olvek_row_renames"),
                                      QStringLiteral(",'S2.")),
                  c.newNames + c.newNames);
        EXPECT_TRUE(recording->StartingWith(QStringLiteral("UPDATE ")).isEmpty());
        // Every rename is logged before the renamed rows are written.
        const QStringList logged =
            recording->StartingWith(QStringLiteral("INSERT INTO ") + renameTable);
        const QStringList written =
            recording->StartingWith(QStringLiteral("INSERT INTO ") + Table("players_1"));
        // All renamed rows reach players_1 in a single statement.
        ASSERT_EQ(written.size(), 1);
        // indexOf returns the first matching statement, so the last logged rename must precede the
        // one write.
        EXPECT_LT(recording->statements.indexOf(logged.back()),
                  recording->statements.indexOf(written.front()));
        for (const char* table : {"players_1", "players_2_temp"}) {
            // Each clashing server 2 character gets the "S2." prefix, so both tables hold exactly
            // `clashes` such names.
            EXPECT_EQ(fixture.Value(database, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE "
                                                             "sChrName LIKE 'S2.n%'")
                                                  .arg(Table(table))),
                      QString::number(c.clashes))
                << table;
        }
    }
}

// Three characters exist only on server 2, so no account, name or guild clashes with server 1.
TEST_F(BatchingTest, NoClashesSendNoRenameStatements) {
    AddCharacters(2, 3);
    MergeAccounts(*recording, ledger, database, Table("account"), Table("account"), renameTable, 2,
                  1);
    MergePlayers(*recording, ledger, QString(), Table("players_2"), Table("players_1"), renameTable,
                 2, 1);
    MergeGuilds(*recording, ledger, Table("guilds_2"), Table("guilds_1"), renameTable, 2, 1);
    EXPECT_TRUE(recording->StartingWith(QStringLiteral("UPDATE ")).isEmpty());
    EXPECT_TRUE(recording->StartingWith(QStringLiteral("INSERT INTO ") + renameTable).isEmpty());
    // The three characters are still written into players_1, even though no rename statement was
    // sent.
    EXPECT_EQ(
        fixture.Value(database, QStringLiteral("SELECT COUNT(*) FROM %1").arg(Table("players_1"))),
        QStringLiteral("3"));
}

}  // namespace
}  // namespace olvek::merge
