// Statement texts of the three dialects, the provider names, the named
// parameters and the SQL Server connection; no server needed.

#include "db/NamedParams.h"
#include "db/uDBEngine.h"

#include <gtest/gtest.h>

namespace olvek::db {
namespace {

// Provider names must match exactly apart from ASCII letter case; a leading or trailing space, a
// missing space or any other name gives udtUnkown.
TEST(ProviderNames, SelectTheDialectIgnoringAsciiCaseOnly) {
    const struct {
        const char* name;
        TuDBType type;
    } cases[] = {
        {"MySQL", udtMySQL},      {"Mysql", udtMySQL},      {"MYSQL", udtMySQL},
        {"SQL Server", udtMSSQL}, {"sql server", udtMSSQL}, {"SQLite", udtSQLite},
        {"sqlite", udtSQLite},    {" MySQL", udtUnkown},    {"MySQL ", udtUnkown},
        {"SQLServer", udtUnkown}, {"", udtUnkown},          {"ODBC", udtUnkown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProviderToDBType(QString::fromUtf8(c.name)), c.type) << c.name;
    }
    // A non-ASCII capital I is no case variant of i.
    EXPECT_EQ(ProviderToDBType(QStringLiteral("SQLİTE")), udtUnkown);
}

TEST(ProviderNames, FactoryRefusesAnUnknownProvider) {
    try {
        // An unknown provider throws before any connection; the message is the factory's prefix
        // with the provider name in brackets, then the reason.
        CreateDBManager(QStringLiteral("Oracle"), {}, {}, {}, {}, 0);
        FAIL() << "no error";
    } catch (const EDBError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("创建数据库对象:[Oracle] 错误 , Unkown database type."));
    }
}

// The managers below are never connected: the texts need only the dialect.
struct TDialects {
    // Default-constructed managers of the three dialects; only their text-building methods are
    // called.
    TSQLiteDBManager sqlite;
    TMySQLDBManager mysql;
    TMSSQLDBManager mssql;
};

TEST(DialectTexts, QuoteWrapsWhateverTheNameHolds) {
    TDialects d;
    EXPECT_EQ(d.mysql.QuoteIfNeeded("players_1"), "`players_1`");
    // QuoteIfNeeded adds the dialect's quote characters without looking at what the name already
    // holds, so a quoted name is quoted again.
    EXPECT_EQ(d.mysql.QuoteIfNeeded("`players_1`"), "``players_1``");
    EXPECT_EQ(d.sqlite.QuoteIfNeeded("players_1"), "\"players_1\"");
    EXPECT_EQ(d.mssql.QuoteIfNeeded("players_1"), "[players_1]");
}

TEST(DialectTexts, ColumnTypes) {
    TDialects d;
    const struct {
        TuFieldType type;
        const char* sqlite;
        const char* mysql;
        const char* mssql;
    } cases[] = {
        {uftAutoInc, "INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL",
         "int not null auto_increment UNIQUE", "int identity(0,1)"},
        {uftString, "varchar(20) COLLATE NOCASE", "varchar(20)", "varchar(20)"},
        {uftBoolean, "boolean", "tinyint(1)", "bit"},
        {uftInteger, "int", "int", "int"},
        {uftFloat, "float", "float", "float"},
        {uftDateTime, "datetime", "datetime", "datetime"},
        {uftBlob, "binary", "mediumblob", "image"},
        {uftBigInt, "bigint", "bigint", "bigint"},
        {uftLargeString, "text", "longtext", "text"},
    };
    // Every field gets size 20, which shows only in the varchar types; the other types ignore the
    // size.
    for (const auto& c : cases) {
        TuDBTable table;
        // AddField returns a reference to the stored definition, which FieldTypeSQL then reads.
        const TuFieldDef& field = table.AddField("f", c.type, 20);
        EXPECT_EQ(d.sqlite.FieldTypeSQL(field), c.sqlite) << int(c.type);
        EXPECT_EQ(d.mysql.FieldTypeSQL(field), c.mysql) << int(c.type);
        EXPECT_EQ(d.mssql.FieldTypeSQL(field), c.mssql) << int(c.type);
    }
    TuDBTable table;
    // String fields are NOCASE by default, and clearing the flag drops SQLite's COLLATE clause;
    // size 0 is still written, as varchar(0).
    TuFieldDef& caseSensitive = table.AddField("f", uftString, 0);
    caseSensitive.DataProperties.NoCase = false;
    EXPECT_EQ(d.sqlite.FieldTypeSQL(caseSensitive), "varchar(0)");
}

// id is both flagged faIndex and named as KeyField; CreateTable below shows that this yields a
// single-column primary key.
TuDBTable PlayersDefinition() {
    TuDBTable table("players_1");
    table.AddField("id", uftAutoInc, 0).DataProperties.Attributes = faIndex;
    table.AddField("name", uftString, 20);
    table.KeyField = "id";
    return table;
}

TEST(DialectTexts, CreateTable) {
    TDialects d;
    const TuDBTable table = PlayersDefinition();
    // Each dialect builds the statement with CRLF breaks: the column lines, then a CONSTRAINT
    // PK_<table> PRIMARY KEY block; only MySQL appends its engine and charset clause.
    EXPECT_EQ(d.mysql.CreateTableSQL(table),
              "CREATE TABLE `players_1`\r\n(\r\n`id` int not null auto_increment UNIQUE,\r\n"
              "`name` varchar(20)\r\n,\r\nCONSTRAINT `PK_players_1` PRIMARY KEY\r\n  (\r\n"
              "    `id`\r\n  )\r\n)\r\nENGINE=InnoDB CHARSET=utf8\r\n");
    EXPECT_EQ(d.mssql.CreateTableSQL(table),
              "CREATE TABLE [players_1]\r\n(\r\n[id] int identity(0,1),\r\n"
              "[name] varchar(20)\r\n,\r\nCONSTRAINT [PK_players_1] PRIMARY KEY\r\n  (\r\n"
              "    [id]\r\n  )\r\n)\r\n");
    EXPECT_EQ(d.sqlite.CreateTableSQL(table),
              "CREATE TABLE \"players_1\"\r\n(\r\n"
              "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,\r\n"
              "\"name\" varchar(20) COLLATE NOCASE\r\n,\r\nCONSTRAINT \"PK_players_1\" PRIMARY "
              "KEY\r\n  (\r\n    \"id\"\r\n  )\r\n)\r\n");

    // With no KeyField, every field flagged faIndex joins the primary key in field order; the
    // faNotNull flag on b adds nothing to its SQL Server column text.
    TuDBTable twoKeys("t");
    twoKeys.AddField("a", uftInteger, 0).DataProperties.Attributes = faIndex;
    twoKeys.AddField("b", uftInteger, 0).DataProperties.Attributes = faIndex | faNotNull;
    EXPECT_EQ(d.mssql.CreateTableSQL(twoKeys),
              "CREATE TABLE [t]\r\n(\r\n[a] int,\r\n[b] int\r\n,\r\nCONSTRAINT [PK_t] PRIMARY "
              "KEY\r\n  (\r\n    [a],\r\n    [b]\r\n  )\r\n)\r\n");

    // A table without fields gives empty parentheses and no constraint block.
    const TuDBTable empty("e");
    EXPECT_EQ(d.mysql.CreateTableSQL(empty),
              "CREATE TABLE `e`\r\n(\r\n)\r\nENGINE=InnoDB CHARSET=utf8\r\n");
    EXPECT_EQ(d.sqlite.CreateTableSQL(empty), "CREATE TABLE \"e\"\r\n(\r\n)\r\n");
}

TEST(DialectTexts, KeyAndRowStatements) {
    TDialects d;
    TuDBTable table("t");
    table.AddField("a", uftInteger, 0);
    table.AddField("b", uftString, 5);
    table.KeyField = "a";
    EXPECT_EQ(d.mysql.SelectAllSQL(table), "SELECT * FROM `t`");
    // Key conditions use a named parameter spelled like the column, so column a gets :a.
    EXPECT_EQ(d.mysql.SelectByKeySQL(table), "SELECT * FROM `t` WHERE `a`=:a");
    EXPECT_EQ(d.mssql.DeleteByKeySQL(table), "DELETE FROM [t] WHERE [a]=:a");
    // The update sets every field, the key included, each piece led by a CR, and matches on the
    // key.
    EXPECT_EQ(d.mysql.UpdateByKeySQL(table), "UPDATE `t` SET \r `a`=:a\r, `b`=:b\r WHERE `a`=:a");
    EXPECT_EQ(d.sqlite.InsertSQL(table), "INSERT INTO \"t\"(\"a\",\"b\"\r) VALUES (:a,:b\r)");

    table.KeyField.clear();
    // Without a key field, SelectByKeySQL falls back to selecting all rows.
    EXPECT_EQ(d.mysql.SelectByKeySQL(table), "SELECT * FROM `t`");
    EXPECT_EQ(d.mysql.DeleteByKeySQL(table), "DELETE FROM `t` WHERE ``=:");
}

TEST(DialectTexts, ColumnChanges) {
    TDialects d;
    TuDBTable table("t");
    const TuFieldDef& field = table.AddField("n", uftString, 8);
    EXPECT_EQ(d.sqlite.AddFieldSQL(table, field),
              "ALTER TABLE \"t\" ADD COLUMN \"n\" varchar(8) COLLATE NOCASE");
    // SQLite gets empty text for dropping or altering a column, while MySQL and SQL Server get
    // statements; MySQL alters with CHANGE and gives the name twice.
    EXPECT_EQ(d.sqlite.DropFieldSQL(table, field), "");
    EXPECT_EQ(d.sqlite.AlterFieldSQL(table, field), "");
    EXPECT_EQ(d.mysql.AddFieldSQL(table, field), "ALTER TABLE `t` ADD `n` varchar(8)");
    EXPECT_EQ(d.mysql.DropFieldSQL(table, field), "ALTER TABLE `t` DROP COLUMN `n`");
    EXPECT_EQ(d.mysql.AlterFieldSQL(table, field), "ALTER TABLE `t` CHANGE `n` `n` varchar(8)");
    EXPECT_EQ(d.mssql.AddFieldSQL(table, field), "ALTER TABLE [t] ADD [n] varchar(8)");
    EXPECT_EQ(d.mssql.DropFieldSQL(table, field), "ALTER TABLE [t] DROP COLUMN [n]");
    EXPECT_EQ(d.mssql.AlterFieldSQL(table, field), "ALTER TABLE [t] ALTER COLUMN [n] varchar(8)");
}

TEST(NamedParams, BecomePositionalMarkers) {
    const struct {
        const char* sql;
        bool mysqlRules;
        const char* text;
        // The distinct parameter names, in order of first use.
        QStringList names;
        // One entry per ? giving its index into names. For a=:a, b = :B_2 WHERE a=:A the names are
        // {a, B_2} and the markers {0, 1, 0}: :A reuses a, so names match without regard to case
        // and the first spelling is kept.
        QList<int> markers;
    } cases[] = {
        {"select 1", true, "select 1", {}, {}},
        {"UPDATE t SET a=:a, b = :B_2 WHERE a=:A",
         true,
         "UPDATE t SET a=?, b = ? WHERE a=?",
         {"a", "B_2"},
         {0, 1, 0}},
        {"select ':x', \":y\", `:z`, [:w], 'it''s :q', :p",
         false,
         "select ':x', \":y\", `:z`, [:w], 'it''s :q', ?",
         {"p"},
         {0}},
        {"select 'a\\':x' , :p", true, "select 'a\\':x' , ?", {"p"}, {0}},
        {"select 'a\\', :p", false, "select 'a\\', ?", {"p"}, {0}},
        {"select x::int, @v:=1, :p -- :c\n/* :d */ # :e\n",
         true,
         "select x::int, @v:=1, ? -- :c\n/* :d */ # :e\n",
         {"p"},
         {0}},
        {"select * from #tmp where a=:a", false, "select * from #tmp where a=?", {"a"}, {0}},
        {"DELETE FROM `t` WHERE ``=:", true, "DELETE FROM `t` WHERE ``=:", {}, {}},
    };
    for (const auto& c : cases) {
        // Markers are found only outside quoted text and comments. With MySQL rules a backslash
        // escapes a quote, so :x in 'a\':x' stays inside the literal, and # starts a comment;
        // without them 'a\' closes at its second quote, and #tmp is plain text. Double colons, :=
        // and a colon followed by no name are left unchanged.
        const TPositionalSQL result = ToPositionalSQL(QString::fromUtf8(c.sql), c.mysqlRules);
        EXPECT_EQ(result.text, QString::fromUtf8(c.text)) << c.sql;
        EXPECT_EQ(result.names, c.names) << c.sql;
        EXPECT_EQ(result.markers, c.markers) << c.sql;
    }
}

TEST(SqlServer, ConnectionStringForFreeTds) {
    // A nonzero port is written as PORT=; port 0 leaves the PORT part out.
    EXPECT_EQ(MSSQLConnectionString("db.example", 1433, "game", "sa", "secret"),
              "DRIVER={FreeTDS};SERVER=db.example;PORT=1433;DATABASE=game;UID=sa;PWD=secret;"
              "TDS_Version=7.4;ClientCharset=UTF-8;");
    // A password holding ; or } is wrapped in braces with each } doubled, as ODBC connection
    // strings require.
    EXPECT_EQ(MSSQLConnectionString("h", 0, "d", "u", "a;b}c"),
              "DRIVER={FreeTDS};SERVER=h;DATABASE=d;UID=u;PWD={a;b}}c};"
              "TDS_Version=7.4;ClientCharset=UTF-8;");
}

TEST(SqlServer, FailedConnectReportsTheDriverThroughTheFactory) {
    // Nothing listens on port 1 of this machine.
    try {
        // The connect fails inside the factory; the test requires only some driver text after the
        // prefix, not its wording.
        CreateDBManager("SQL Server", "127.0.0.1", "game", "sa", "secret", 1);
        FAIL() << "connected to nothing";
    } catch (const EDBError& error) {
        const QString message = QString::fromUtf8(error.what());
        const QString prefix = QStringLiteral("创建数据库对象:[SQL Server] 错误 , ");
        EXPECT_TRUE(message.startsWith(prefix)) << error.what();
        EXPECT_GT(message.size(), prefix.size()) << "no driver message";
    }
}

}  // namespace
}  // namespace olvek::db
