// The game database engine against MariaDB: construction, table creation,
// id bases and the character operations.

#include "tests/gamedb/GameDbFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestMySql.h"

#include <gtest/gtest.h>

namespace olvek::gamedb::test {
namespace {

// The helpers read this test's database through the plain manager Db(), apart from the engine
// under test.
class Engine : public GameDbTest {
protected:
    // Sorted without regard to case, so comparisons do not depend on the order in which the server
    // lists tables.
    QStringList Tables() const {
        QStringList tables = Db().GetTables();
        tables.sort(Qt::CaseInsensitive);
        return tables;
    }
    QList<QStringList> DBVersionRows() const {
        return Rows(QStringLiteral("SELECT serverId, dbVersion FROM dbversion ORDER BY serverId"));
    }
    // Values are pasted into the statement text without escaping, so account and name must not
    // contain a single quote.
    void AddCharacter(std::int64_t playerId, int serverId, const QString& account,
                      const QString& name, bool selected = false) {
        Db().ExecSQL(
            QStringLiteral("INSERT INTO players_1 (playerId, serverId, sAccount, sChrName, "
                           "boSelected) VALUES (%1, %2, '%3', '%4', %5)")
                .arg(playerId)
                .arg(serverId)
                .arg(account, name, selected ? QStringLiteral("1") : QStringLiteral("0")));
    }
    // playerId, account and selection flag of every character, by id.
    QList<QStringList> Characters() const {
        return Rows(QStringLiteral(
            "SELECT playerId, sAccount, boSelected FROM players_1 ORDER BY playerId"));
    }
};

TEST_F(Engine, ConstructorPassesTheFactoryMessageOn) {
    const olvek::test::MySqlServer& server = olvek::test::testMySqlServer();
    try {
        // The engine's own connect to a missing database fails, and the factory's message, with
        // its Mysql prefix and the server's reason, reaches the caller as a std::runtime_error.
        TVarnDBEngine engine(1, server.host, server.port, server.user, server.password,
                             DataBase() + QStringLiteral("_missing"));
        FAIL() << "connected to a database that does not exist";
    } catch (const std::runtime_error& error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.startsWith(QStringLiteral("创建数据库对象:[Mysql] 错误 , ")))
            << error.what();
        EXPECT_TRUE(message.contains(QLatin1String("Unknown database"))) << error.what();
    }
}

TEST_F(Engine, CheckCreateTableCreatesOnlyWhatIsMissing) {
    const auto first = MakeEngine(1);
    // A first run on an empty database creates the shared dbversion and servers tables plus four
    // tables suffixed with the server id, and records version 1 for server 1.
    first->CheckCreateTable();
    const QStringList firstServersTables{"dbversion", "gamelog_1", "guilds_1",
                                         "master_1",  "players_1", "servers"};
    EXPECT_EQ(Tables(), firstServersTables);
    EXPECT_EQ(DBVersionRows(), (QList<QStringList>{{"1", "1"}}));

    // Every CREATE would fail on an existing table: a second run runs none.
    first->CheckCreateTable();
    EXPECT_EQ(Tables(), firstServersTables);
    EXPECT_EQ(DBVersionRows(), (QList<QStringList>{{"1", "1"}}));

    // Another server shares dbversion and servers and adds only its own four;
    // dbversion gets no row for it, since it did not create the table.
    MakeEngine(2)->CheckCreateTable();
    QStringList bothServersTables =
        firstServersTables + QStringList{"gamelog_2", "guilds_2", "master_2", "players_2"};
    bothServersTables.sort(Qt::CaseInsensitive);
    EXPECT_EQ(Tables(), bothServersTables);
    EXPECT_EQ(DBVersionRows(), (QList<QStringList>{{"1", "1"}}));
}

// A view carrying a table's name is not a table, so the engine tries to
// create that table and fails there: the tables made before it stay, the
// ones after it are never made.
TEST_F(Engine, CheckCreateTableMakesTheTablesInOrderAndStopsAtAnError) {
    // Each case blocks one table with a view of that name; madeBefore lists, sorted, the tables
    // made before it, which shows the order dbversion, servers, gamelog, guilds, master, players.
    const struct {
        QString blocked;
        QStringList madeBefore;
    } cases[] = {
        {"dbversion", {}},
        {"servers", {"dbversion"}},
        {"gamelog_3", {"dbversion", "servers"}},
        {"guilds_3", {"dbversion", "gamelog_3", "servers"}},
        {"master_3", {"dbversion", "gamelog_3", "guilds_3", "servers"}},
        {"players_3", {"dbversion", "gamelog_3", "guilds_3", "master_3", "servers"}},
    };
    const auto engine = MakeEngine(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked.toStdString());
        Db().ExecSQL(QStringLiteral("CREATE VIEW `%1` AS SELECT 1 AS x").arg(c.blocked));
        // The CREATE for the blocked name fails on the view, and the error leaves
        // CheckCreateTable.
        EXPECT_THROW(engine->CheckCreateTable(), std::runtime_error);
        // The blocking view is not listed, so only the real tables made before the failure appear.
        EXPECT_EQ(Tables(), c.madeBefore);

        Db().ExecSQL(QStringLiteral("DROP VIEW `%1`").arg(c.blocked));
        // Dropping every table empties the database, so the next case starts from nothing.
        for (const QString& table : Tables()) {
            Db().DropTable(table);
        }
    }
}

TEST_F(Engine, GetMaxIDGivesTheHighestIdOfTheServerOrItsBase) {
    // 65535 is the largest id a uint16 holds, so it gives the largest base.
    const auto engine = MakeEngine(65535);
    engine->CheckCreateTable();
    const std::int64_t base = 655'350'000'000'000;  // 65535 x 10,000,000,000: beyond 32 bits
    std::int64_t playerId = -1;
    std::int64_t guildId = -1;
    // With no rows, both ids come back as the server's base.
    engine->GetMaxID(playerId, guildId);
    EXPECT_EQ(playerId, base);
    EXPECT_EQ(guildId, base);

    // Rows of another server in the same tables do not count.
    for (const auto& [id, server] :
         {std::pair{base + 9, 65535}, {base + 5, 65535}, {std::int64_t{999'999'999'999'999}, 1}}) {
        Db().ExecSQL(
            QStringLiteral("INSERT INTO players_65535 (playerId, serverId) VALUES (%1, %2)")
                .arg(id)
                .arg(server));
        Db().ExecSQL(QStringLiteral("INSERT INTO guilds_65535 VALUES (%1, %2, '%1', 0, 0, 0, 0, 0, "
                                    "0, 0, NULL, NULL)")
                         .arg(id - 6)
                         .arg(server));
    }
    engine->GetMaxID(playerId, guildId);
    EXPECT_EQ(playerId, base + 9);
    EXPECT_EQ(guildId, base + 3);
}

TEST_F(Engine, SelectChrSelectsOneCharacterOfTheAccountOnTheGivenServer) {
    const auto engine = MakeEngine(1);
    engine->CheckCreateTable();
    AddCharacter(1, 1, "甲", "张三", true);
    AddCharacter(2, 1, "甲", "李四");
    AddCharacter(3, 1, "乙", "王五", true);
    AddCharacter(4, 2, "甲", "赵六", true);  // same account, another server

    // Sets the flag on the chosen character and clears it on the account's other characters on
    // that server only: 1 loses it, while 3 (another account) and 4 (server 2) keep theirs.
    engine->SelectChr("甲", "李四", 1);

    EXPECT_EQ(Characters(),
              (QList<QStringList>{
                  {"1", "甲", "0"}, {"2", "甲", "1"}, {"3", "乙", "1"}, {"4", "甲", "1"}}));
}

TEST_F(Engine, UpdatePlayerAccountMovesExactlyOneMatchingCharacter) {
    const auto engine = MakeEngine(1);
    engine->CheckCreateTable();
    AddCharacter(11, 1, "甲", "张三");
    AddCharacter(12, 1, "甲", "李四");
    AddCharacter(13, 1, "甲", "李四");
    const QList<QStringList> before = Characters();

    const struct {
        QString name;
        const char* error;
    } refused[] = {
        {"李四", "查询到的数据库 角色 记录数量 大于0"},  // two characters match
        {"王五", "数据库无此玩家记录"},                  // none does
    };
    for (const auto& c : refused) {
        // Starts at 42 to show that a refusal still resets the out parameter to 0.
        std::int64_t playerId = 42;
        try {
            // Two characters of that name under the account, or none, each throw their own message
            // and leave every row as it was.
            engine->UpdatePlayerAccount("甲", c.name, "丙", playerId);
            ADD_FAILURE() << "moved " << c.name.toStdString();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_EQ(playerId, 0);
        EXPECT_EQ(Characters(), before);
    }

    std::int64_t playerId = 42;
    // A single match moves the character to the new account, returns 1 and gives its id through
    // playerId.
    EXPECT_EQ(engine->UpdatePlayerAccount("甲", "张三", "丙", playerId), 1);
    EXPECT_EQ(playerId, 11);
    // Moves character 13 by its id alone, though 12 shares its name; the KeepAlive call before the
    // read shows the connection still works.
    engine->UpdatePlayerAccountByID(13, "丁");
    engine->KeepAlive();
    EXPECT_EQ(Characters(),
              (QList<QStringList>{{"11", "丙", "0"}, {"12", "甲", "0"}, {"13", "丁", "0"}}));
}

}  // namespace
}  // namespace olvek::gamedb::test
