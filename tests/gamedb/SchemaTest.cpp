// The table scripts run on MariaDB: each CREATE script makes exactly the
// table layout the game expects (columns, keys, options, as the server's
// information_schema reports them), and the two save statements name the
// columns of the tables they write.

#include "gamedb/SqlResource.h"
#include "tests/gamedb/GameDbFixture.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace olvek::gamedb::test {
namespace {

// One expected column. `defaultValue` is the default the server reports:
// nullptr when the column has none (NOT NULL without a DEFAULT clause),
// "NULL" when it defaults to NULL.
struct TExpectedColumn {
    // Compared with COLUMN_NAME from information_schema.COLUMNS, so it must match the column's
    // name exactly as the server reports it.
    const char* name;
    // The full COLUMN_TYPE, including the display width the server reports, such as "int(11)" or
    // "bigint(20)".
    const char* type;
    // True renders as "NULL" and false as "NOT NULL", matching how ActualColumns maps IS_NULLABLE
    // "YES" and any other value.
    bool nullable;
    const char* defaultValue;
    // Compared with COLUMN_COMMENT. An empty string means the column has no comment.
    const char* comment;
    // Compared with EXTRA, such as "auto_increment". When it is empty, Describe trims the trailing
    // space so the line still matches the server's.
    const char* extra;
};

constexpr TExpectedColumn NotNull(const char* name, const char* type, const char* comment = "",
                                  const char* extra = "") {
    return {name, type, false, nullptr, comment, extra};
}
// DEFAULT NULL, or no clause at all on a nullable column: the server reports
// both as a NULL default.
constexpr TExpectedColumn Nullable(const char* name, const char* type, const char* comment = "") {
    // The default is the text "NULL", which is what the server puts in COLUMN_DEFAULT for these
    // columns, as opposed to a SQL NULL.
    return {name, type, true, "NULL", comment, ""};
}
// Always nullable. `value` is the default as the server reports it: for example, "0" for
// ErrorCount renders as "DEFAULT 0".
constexpr TExpectedColumn WithDefault(const char* name, const char* type, const char* value,
                                      const char* comment) {
    return {name, type, true, value, comment, ""};
}

// One entry per index, not per indexed column. ActualIndexes merges the server's per-column rows
// so that a two-column key compares against "playerId,studentPlayerId".
struct TExpectedIndex {
    const char* name;
    // Matched against NON_UNIQUE, where "0" means unique.
    bool unique;
    const char* columns;  // comma-separated, in key order
    const char* comment;
};

// One entry per CREATE script. Columns are compared position by position, so their order must be
// the table's ordinal order. Indexes are sorted on both sides first, so their order here does not
// matter.
struct TExpectedTable {
    // The resource name handed to LoadSQLResource.
    const char* script;
    const char* tableName;  // what the placeholder is filled with, or the script's fixed name
    // Compared as-is with information_schema.TABLES.ENGINE.
    const char* engine;
    const char* collation;  // the table's default; its charset is the collation's prefix
    const char* comment;
    std::vector<TExpectedColumn> columns;
    std::vector<TExpectedIndex> indexes;
};

// The character table: playerId is the only NOT NULL column, every other
// column is nullable with a NULL default, and none has a comment.
std::vector<TExpectedColumn> PlayerColumns() {
    // Every pair becomes a Nullable column with no comment. The array order is the expected
    // ordinal order of the columns that follow playerId.
    const std::pair<const char*, const char*> nullable[] = {
        {"serverId", "int(11)"},
        {"sAccount", "varchar(15)"},
        {"sChrName", "varchar(64)"},
        {"boDeleted", "tinyint(1)"},
        {"boSelected", "tinyint(1)"},
        {"nSelectID", "int(11)"},
        {"dCreateDate", "datetime"},
        {"dUpdateDate", "datetime"},
        {"btMemberType", "int(11)"},
        {"btMemberLevel", "int(11)"},
        {"sCurMap", "varchar(16)"},
        {"wCurX", "int(11)"},
        {"wCurY", "int(11)"},
        {"btDir", "int(11)"},
        {"btHair", "int(11)"},
        {"btSex", "int(11)"},
        {"btJob", "int(11)"},
        {"btHeader", "int(11)"},
        {"btNation", "int(11)"},
        {"nLevel", "int(11)"},
        {"nGold", "int(11)"},
        {"Abil", "mediumblob"},
        {"wStatusTimeArr", "mediumblob"},
        {"sHomeMap", "varchar(16)"},
        {"wHomeX", "int(11)"},
        {"wHomeY", "int(11)"},
        {"sDearName", "varchar(30)"},
        {"sMasterName", "varchar(30)"},
        {"boMaster", "tinyint(1)"},
        {"btCreditPoint", "int(11)"},
        {"btDivorce", "int(11)"},
        {"btMarryCount", "int(11)"},
        {"sStoragePwd", "varchar(7)"},
        {"btReLevel", "int(11)"},
        {"btAttatckMode", "int(11)"},
        {"BonusAbil", "mediumblob"},
        {"nBonusPoint", "int(11)"},
        {"nGameGold", "int(11)"},
        {"nGameDiaMond", "int(11)"},
        {"nGameGird", "int(11)"},
        {"nGamePoint", "int(11)"},
        {"btGameGlory", "int(11)"},
        {"nPayMentPoint", "int(11)"},
        {"nPKPOINT", "int(11)"},
        {"btAllowGroup", "int(11)"},
        {"btIncHealth", "int(11)"},
        {"btIncSpell", "int(11)"},
        {"btIncHealing", "int(11)"},
        {"btFightZoneDieCount", "int(11)"},
        {"boLockLogon", "tinyint(1)"},
        {"wContribution", "int(11)"},
        {"nHungerStatus", "int(11)"},
        {"boAllowGuildReCall", "tinyint(1)"},
        {"wGroupRcallTime", "int(11)"},
        {"dBodyLuck", "int(11)"},
        {"boAllowGroupReCall", "tinyint(1)"},
        {"boAllowDeal", "tinyint(1)"},
        {"boAllowGuild", "tinyint(1)"},
        {"boAllowReAlive", "tinyint(1)"},
        {"boShowFashion", "tinyint(1)"},
        {"nEXPRATE", "int(11)"},
        {"nExpTime", "int(11)"},
        {"btLastOutStatus", "int(11)"},
        {"wMasterCount", "int(11)"},
        {"btStatus", "int(11)"},
        {"UnKnow", "mediumblob"},
        {"QuestFlag", "mediumblob"},
        {"HumItems", "mediumblob"},
        {"BagItems", "mediumblob"},
        {"HumMagics", "mediumblob"},
        {"StorageItems", "mediumblob"},
        {"HumTitles", "mediumblob"},
        {"n_WinExp", "int(11)"},
        {"n_UsesItemTick", "int(11)"},
        {"nReserved", "int(11)"},
        {"nReserved1", "int(11)"},
        {"nReserved2", "int(11)"},
        {"nReserved3", "int(11)"},
        {"n_Reserved", "int(11)"},
        {"n_Reserved1", "int(11)"},
        {"n_Reserved2", "int(11)"},
        {"n_Reserved3", "int(11)"},
        {"boReserved", "tinyint(1)"},
        {"boReserved1", "tinyint(1)"},
        {"boReserved2", "tinyint(1)"},
        {"boReserved3", "tinyint(1)"},
        {"m_GiveDate", "int(11)"},
        {"Exp68", "int(11)"},
        {"MaxExp68", "int(11)"},
        {"nExpSkill69", "int(11)"},
        {"HumNGMagics", "mediumblob"},
        {"HumPulses", "mediumblob"},
        {"HumBatterMagics", "mediumblob"},
        {"BatterMagicOrder", "mediumblob"},
        {"m_nVarData", "mediumblob"},
        {"dataVersion", "int(11)"},
        {"nTotalAbil", "int(11)"},
        {"nMinPrimaryAbil", "int(11)"},
        {"nMaxPrimaryAbil", "int(11)"},
        {"BinData1", "mediumblob"},
        {"nBagSpace", "int(11)"},
        {"nStorageSpace", "int(11)"},
        {"nBigStorageSpace", "int(11)"},
        {"sDefValue", "longtext"},
        {"BigStorageItems", "mediumblob"},
        {"Relation", "mediumblob"},
        {"StallData", "mediumblob"},
        {"Mail", "mediumblob"},
    };
    // playerId is placed first, so it must be the table's first column. It is NOT NULL with no
    // default.
    std::vector<TExpectedColumn> columns{NotNull("playerId", "bigint(20)")};
    for (const auto& [name, type] : nullable) {
        columns.push_back(Nullable(name, type));
    }
    return columns;
}

// The primary key on playerId, a key named "delete" on boDeleted, and twelve single-column keys,
// which makes fourteen entries in all.
std::vector<TExpectedIndex> PlayerIndexes() {
    std::vector<TExpectedIndex> indexes{{"PRIMARY", true, "playerId", ""},
                                        {"delete", false, "boDeleted", ""}};
    for (const char* column :
         {"dUpdateDate", "btReLevel", "nGold", "nLevel", "nGameGold", "wMasterCount",
          "nMaxPrimaryAbil", "nTotalAbil", "btJob", "serverId", "sAccount", "sChrName"}) {
        // Each of these keys is named after its only column, is non-unique and has no comment. For
        // example, "nGold" gives "nGold KEY (nGold) BTREE COMMENT ''".
        indexes.push_back({column, false, column, ""});
    }
    return indexes;
}

// The first test creates and checks these in list order, all in the same database. `tableName`
// replaces every "%s" in the script, so the tables carry names such as players_7 and guilds_7.
std::vector<TExpectedTable> ExpectedTables() {
    return {
        {"CREATE_SERVER",
         "servers",
         "InnoDB",
         "utf8_general_ci",
         "服务器信息记录表",
         {
             NotNull("serverId", "bigint(20)", "服务器ID"),
             Nullable("serverName", "varchar(32)", "服务器名称"),
             Nullable("openTime", "datetime", "开服时间"),
             Nullable("mergeTime", "datetime", "合服时间"),
             Nullable("mergedServers", "longtext", "哪些服务器合并过来过(防止重复合并)"),
             Nullable("globalA", "longtext", "全局A变量"),
             Nullable("globalG", "longtext", "全局G变量"),
             Nullable("defVar", "longtext", "服务器自定义变量"),
             Nullable("itemStore", "mediumblob", "自定义物品仓库"),
             Nullable("globalMail", "mediumblob", "全局邮件"),
             Nullable("itemNumber", "bigint(20)", "物品当前最大的序列号"),
             Nullable("lotteryInfo", "longtext", "服务器彩票数据"),
         },
         {{"PRIMARY", true, "serverId", ""}}},
        {"CREATE_PLAYER", "players_7", "InnoDB", "utf8_general_ci", "", PlayerColumns(),
         PlayerIndexes()},
        {"CREATE_GUILD",
         "guilds_7",
         "InnoDB",
         "utf8_general_ci",
         "行会记录表",
         {
             NotNull("guildId", "bigint(20)", "行会ID(所有服务器唯一)"),
             NotNull("serverId", "int(11)", "服务器ID"),
             Nullable("name", "varchar(32)", "行会名称"),
             NotNull("buildPoint", "int(11)", "建筑度"),
             NotNull("aurae", "int(11)", "人气度"),
             NotNull("stability", "int(11)", "安定度"),
             NotNull("flourishing", "int(11)", "繁荣度"),
             NotNull("maxMemeber", "int(11)", "行会成员上限"),
             NotNull("isOpenGuildFountain", "tinyint(1)", "行会泉水仓库是否开启"),
             NotNull("guildFountain", "int(11)", "行会泉水数量"),
             Nullable("defVar", "longtext", "行会自定义变量"),
             Nullable("guildText", "longtext", "行会职位信息"),
         },
         {{"PRIMARY", true, "guildId", ""},
          {"name", true, "name", "唯一名称索引"},
          {"serverId", false, "serverId", ""}}},
        {"CREATE_ACCOUNT",
         "account",
         "InnoDB",
         "utf8_general_ci",
         "",
         {
             NotNull("sAccount", "varchar(32)", "账号名称"),
             Nullable("sPassword", "varchar(16)", "密码"),
             Nullable("sUserName", "varchar(20)", "用户名"),
             Nullable("sSSNo", "varchar(32)", "身份证ID"),
             Nullable("sPhone", "varchar(16)", "电话号码"),
             Nullable("sQuiz", "varchar(20)", "问题1"),
             Nullable("sAnswer", "varchar(12)", "答案1"),
             Nullable("sQuiz2", "varchar(20)", "问题2"),
             Nullable("sAnswer2", "varchar(12)", "答案2"),
             Nullable("sBirthDay", "varchar(12)", "生日"),
             Nullable("sMobilePhone", "varchar(16)", "手机号码"),
             Nullable("sEMail", "varchar(40)", "电子邮件"),
             Nullable("sMemo", "varchar(20)", "备注1"),
             Nullable("sMemo2", "varchar(20)", "备注2"),
             WithDefault("ErrorCount", "int(11)", "0", "错误次数"),
             WithDefault("ActionTick", "int(11)", "0", "上次更新时间"),
             Nullable("CreateDate", "datetime", "创建时间"),
             Nullable("UpdateDate", "datetime", "更新日期"),
             Nullable("boDeleted", "tinyint(1)", "是否被删除"),
         },
         {{"PRIMARY", true, "sAccount", ""}}},
        {"CREATE_MERGE_RENAME",
         "merge_rename",
         "InnoDB",
         "utf8mb4_unicode_ci",
         "",
         {
             NotNull("id", "int(11)", "", "auto_increment"),
             NotNull("srcServerId", "int(11)", "源服务器ID"),
             Nullable("targetServerId", "int(11)", "目标服务器ID"),
             Nullable("src", "varchar(64)", "源名称"),
             Nullable("target", "varchar(64)", "修改后的目标名称"),
             Nullable("type", "tinyint(1)", "1.账号 2.角色名称 3.行会名称"),
             Nullable("isUUID", "tinyint(1)",
                      "是否UUID 如果是UUID表示是无法按照规则获得正常的名称 需要手动处理"),
         },
         {{"PRIMARY", true, "id", ""}, {"srcServerId", false, "srcServerId", "原始ServerId索引"}}},
        {"CREATE_DBVERSION",
         "dbversion",
         "InnoDB",
         "utf8_general_ci",
         "数据库版本记录表",
         {
             NotNull("serverId", "int(11)", "服务器ID"),
             NotNull("dbVersion", "int(11)", "数据库版本"),
         },
         {{"PRIMARY", true, "serverId", ""}, {"dbVersion", false, "dbVersion", ""}}},
        // BIGINT and tinyint are written without a width; the server reports
        // its default widths.
        {"CREATE_MASTER",
         "master_7",
         "InnoDB",
         "utf8_general_ci",
         "师徒记录表",
         {
             NotNull("playerId", "bigint(20)", "师傅的角色ID"),
             NotNull("studentPlayerId", "bigint(20)", "徒弟的角色ID"),
             NotNull("studentNo", "tinyint(2)", "徒弟排行"),
             Nullable("addTime", "datetime", "拜师时间"),
             NotNull("status", "tinyint(4)", "状态(0:正常 1:已出师 2:徒弟强行出师 3:师傅逐出徒弟)"),
         },
         {{"playerId", false, "playerId,studentPlayerId", ""}}},
        {"CREATE_LOG",
         "gamelog_7",
         "InnoDB",
         "utf8_unicode_ci",
         "",
         {
             NotNull("id", "bigint(20)", "", "auto_increment"),
             NotNull("logTime", "datetime", "日志产生的记录时间"),
             Nullable("account", "varchar(32)", "账号"),
             NotNull("serverId", "int(11)", "服务器ID"),
             Nullable("playerId", "bigint(20)", "玩家ID"),
             Nullable("eventType", "int(11)", "事件类型"),
             Nullable("subEventType", "int(11)", "子事件类型"),
             Nullable("map", "varchar(64)", "地图名称"),
             Nullable("mapX", "int(11)", "地图坐标X"),
             Nullable("mapY", "int(11)", "地图坐标Y"),
             Nullable("target", "varchar(64)", "目标(NPC)"),
             Nullable("amount", "int(11)", "数量(对应事件变更的数量)"),
             Nullable("int1", "int(11)", "可选int参数1(若为物品类日志此为物品ID)"),
             Nullable("int2", "int(11)", "可选int参数2"),
             Nullable("bigInt1", "bigint(20)", "可选bigInt参数1(若为物品类日志此为物品uniId)"),
             Nullable("bigInt2", "bigint(20)", "可选bigInt参数2"),
             Nullable("s1", "varchar(255)", "可选字符串参数1"),
             Nullable("s2", "varchar(255)", "可选字符串参数2"),
         },
         {{"PRIMARY", true, "id,serverId", ""},
          {"serverId", false, "serverId", "服务器ID索引"},
          {"account", false, "account", "账号索引"},
          {"logTime", false, "logTime", "日期索引"},
          {"int1", false, "int1", "物品ID索引"},
          {"bigInt1", false, "bigInt1", "物品UID索引"},
          {"playerId", false, "playerId", "玩家ID字段索引"},
          {"eventType", false, "eventType", "日志事件类型索引"},
          {"subEventType", false, "subEventType", "事件子类型索引"}}},
    };
}

QString Describe(const TExpectedColumn& c) {
    return QStringLiteral("%1 %2 %3 DEFAULT %4 COMMENT '%5' %6")
        .arg(QString::fromUtf8(c.name), QString::fromUtf8(c.type),
             c.nullable ? QStringLiteral("NULL") : QStringLiteral("NOT NULL"),
             c.defaultValue ? QString::fromUtf8(c.defaultValue) : QStringLiteral("<none>"),
             QString::fromUtf8(c.comment), QString::fromUtf8(c.extra))
        .trimmed();
}

// "BTREE" is written in for every expected index, where ActualIndexes inserts INDEX_TYPE. For
// example, {"name", true, "name", c} gives "name UNIQUE (name) BTREE COMMENT 'c'".
QString Describe(const TExpectedIndex& i) {
    return QStringLiteral("%1 %2 (%3) BTREE COMMENT '%4'")
        .arg(QString::fromUtf8(i.name), i.unique ? QStringLiteral("UNIQUE") : QStringLiteral("KEY"),
             QString::fromUtf8(i.columns), QString::fromUtf8(i.comment));
}

// MariaDB reports the 3-byte charset that scripts call utf8 as utf8mb3.
QString ScriptCharsetName(QString collation) {
    // Works on its by-value copy. For example, "utf8mb3_general_ci" becomes "utf8_general_ci",
    // while "utf8mb4_unicode_ci" and "utf8_unicode_ci" do not contain the searched text and pass
    // through unchanged.
    return collation.replace(QLatin1String("utf8mb3_"), QLatin1String("utf8_"));
}

// A script as one text with its table-name placeholder filled.
QString ScriptFor(const char* script, const QString& tableName) {
    // Loads the resource's lines, joins them into one statement text, and substitutes the name for
    // every "%s" occurrence.
    return JoinSQLLines(LoadSQLResource(QString::fromLatin1(script)))
        .replace(QLatin1String("%s"), tableName);
}

// Rows, Value, Db and DataBase come from GameDbTest. In this file, Rows yields each result row as
// a list of strings in SELECT order.
class Schema : public GameDbTest {
protected:
    // Runs the table's script with its placeholder filled by `tableName`. The other fields of the
    // table are not used here.
    void Create(const TExpectedTable& table) {
        Db().ExecSQL(ScriptFor(table.script, QString::fromUtf8(table.tableName)));
    }

    // Limits information_schema queries to the fixture's database and this table. The name is
    // inserted literally into the quoted string.
    QString Where(const TExpectedTable& table) const {
        return QStringLiteral("TABLE_SCHEMA = '%1' AND TABLE_NAME = '%2'")
            .arg(DataBase(), QString::fromUtf8(table.tableName));
    }

    // Reads the columns in ORDINAL_POSITION order and renders each one like
    // Describe(TExpectedColumn), so the two lists can be compared line by line.
    QStringList ActualColumns(const TExpectedTable& table) const {
        QStringList columns;
        for (const QStringList& c :
             Rows(QStringLiteral("SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, "
                                 "COLUMN_COMMENT, EXTRA FROM information_schema.COLUMNS WHERE %1 "
                                 "ORDER BY ORDINAL_POSITION")
                      .arg(Where(table)))) {
            columns << QStringLiteral("%1 %2 %3 DEFAULT %4 COMMENT '%5' %6")
                           .arg(c[0], c[1],
                                c[2] == QLatin1String("YES") ? QStringLiteral("NULL")
                                                             : QStringLiteral("NOT NULL"),
                                c[3] == QLatin1String("<null>") ? QStringLiteral("<none>") : c[3],
                                c[4], c[5])
                           .trimmed();
        }
        return columns;
    }

    // Sorted, like the expected list: each index matters, not the order the
    // server lists them in.
    QStringList ActualIndexes(const TExpectedTable& table) const {
        // Names already started. Only the last one is ever consulted.
        QStringList names;
        // Each entry keeps the first row of an index, with its column field grown into the full
        // key.
        QList<QStringList> indexes;  // name, unique, columns, type, comment
        for (const QStringList& part :
             Rows(QStringLiteral("SELECT INDEX_NAME, NON_UNIQUE, COLUMN_NAME, INDEX_TYPE, "
                                 "INDEX_COMMENT FROM information_schema.STATISTICS WHERE %1 "
                                 "ORDER BY INDEX_NAME, SEQ_IN_INDEX")
                      .arg(Where(table)))) {
            // The ORDER BY makes an index's rows adjacent and in key order, so comparing with the
            // last name is enough to tell a new index from a later column of the current one. For
            // example, master_7 yields (playerId, …, playerId) and (playerId, …, studentPlayerId),
            // which become one entry.
            if (names.isEmpty() || names.last() != part[0]) {
                names << part[0];
                indexes << part;
            } else {
                // Only the column is appended. NON_UNIQUE, INDEX_TYPE and INDEX_COMMENT stay as
                // they were on the index's first row.
                indexes.last()[2] += QLatin1Char(',') + part[2];
            }
        }
        QStringList described;
        for (const QStringList& i : indexes) {
            // The index's real INDEX_TYPE fills the position where Describe writes "BTREE", so an
            // index of any other type shows up as a mismatch.
            described << QStringLiteral("%1 %2 (%3) %4 COMMENT '%5'")
                             .arg(i[0],
                                  i[1] == QLatin1String("0") ? QStringLiteral("UNIQUE")
                                                             : QStringLiteral("KEY"),
                                  i[2], i[3], i[4]);
        }
        // The test sorts the expected descriptions the same way, so both lists line up no matter
        // which order the server used.
        described.sort();
        return described;
    }
};

// Overload resolution selects the matching Describe for columns or indexes. The output keeps the
// input order.
template <class T>
QStringList DescribeAll(const std::vector<T>& items) {
    QStringList described;
    for (const T& item : items) {
        described << Describe(item);
    }
    return described;
}

// A length mismatch is reported once, then only the overlapping positions are compared so neither
// list is indexed past its end. Positions are reported counting from 1.
void ExpectSameLines(const QStringList& actual, const QStringList& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        EXPECT_EQ(actual[i], expected[i]) << "at position " << i + 1;
    }
}

// Each script is checked for its columns in order, its indexes as a sorted set, then the table's
// engine, collation and comment.
TEST_F(Schema, EachCreateScriptMakesItsTableLayout) {
    for (const TExpectedTable& table : ExpectedTables()) {
        // Every failure in this iteration is tagged with the script name, because the loop covers
        // several tables.
        SCOPED_TRACE(table.script);
        // The tables are created one after another in the same database, so each entry needs its
        // own `tableName`.
        Create(table);

        ExpectSameLines(ActualColumns(table), DescribeAll(table.columns));

        QStringList expectedIndexes = DescribeAll(table.indexes);
        std::sort(expectedIndexes.begin(), expectedIndexes.end());
        ExpectSameLines(ActualIndexes(table), expectedIndexes);

        const QList<QStringList> options =
            Rows(QStringLiteral("SELECT ENGINE, TABLE_COLLATION, TABLE_COMMENT FROM "
                                "information_schema.TABLES WHERE %1")
                     .arg(Where(table)));
        // Stops the test before options[0] is read if the table is missing, or if the query
        // returns more than one row.
        ASSERT_EQ(options.size(), 1);
        EXPECT_EQ(options[0][0], QString::fromUtf8(table.engine));
        // The server's collation is renamed back to the script's spelling before the comparison.
        // For example, a reported "utf8mb3_general_ci" matches the expected "utf8_general_ci".
        EXPECT_EQ(ScriptCharsetName(options[0][1]), QString::fromUtf8(table.collation));
        EXPECT_EQ(options[0][2], QString::fromUtf8(table.comment));
    }
}

// The placeholder is filled with a database-qualified, backquoted name. The script runs twice
// around an insert, and the second run must neither fail nor replace the table.
TEST_F(Schema, RenameLogScriptCanRunAgainForAnExistingTable) {
    const QString script =
        ScriptFor("CREATE_MERGE_RENAME", QStringLiteral("`%1`.`merge_rename`").arg(DataBase()));
    Db().ExecSQL(script);
    Db().ExecSQL(QStringLiteral("INSERT INTO merge_rename (srcServerId) VALUES (3)"));
    Db().ExecSQL(script);

    // Afterwards the database holds exactly one table, named merge_rename.
    EXPECT_EQ(Db().GetTables(), QStringList{QStringLiteral("merge_rename")});
    // The row inserted between the two runs survived the second run, so that run left the existing
    // table and its data in place.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM merge_rename")), QStringLiteral("1"));
}

TEST_F(Schema, GuildNamesAreUniqueWithinTheTable) {
    Db().ExecSQL(ScriptFor("CREATE_GUILD", QStringLiteral("guilds_1")));
    // Placeholders %1 and %2 take the guildId and serverId. Every other NOT NULL column gets 0,
    // and the name is fixed.
    const QString insert = QStringLiteral(
        "INSERT INTO guilds_1 (guildId, serverId, name, buildPoint, aurae, stability, "
        "flourishing, maxMemeber, isOpenGuildFountain, guildFountain) "
        "VALUES (%1, %2, '天下第一', 0, 0, 0, 0, 0, 0, 0)");
    // The first arg() fills %1, the lowest placeholder, and the second fills %2. A guildId beyond
    // the 32-bit range exercises the bigint column.
    Db().ExecSQL(insert.arg(10000000001).arg(1));
    try {
        // A different guildId and serverId with the same name must be rejected. FAIL() is reached
        // only if ExecSQL returns normally.
        Db().ExecSQL(insert.arg(20000000001).arg(2));
        FAIL() << "a second guild with the same name was accepted";
    } catch (const std::exception& error) {
        // The error text has to name the key 'name', so a failure for any other reason is not
        // counted as the duplicate check.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String("for key 'name'")))
            << error.what();
    }
    // The rejected insert added no row.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM guilds_1")), QStringLiteral("1"));
}

// The lines of `script` after the line `from` and before the line `to` (or
// its end), blanks and trailing separators removed.
QStringList ListBetween(const QStringList& script, const QString& from, const QString& to) {
    // indexOf matches whole lines exactly. If `from` is absent, -1 + 1 makes `begin` 0, and the
    // list then starts at the script's first line.
    const qsizetype begin = script.indexOf(from) + 1;
    // The search starts at `begin`, so an identical line before `from` is skipped. A null `to`
    // means reading to the end of the script.
    const qsizetype found = to.isNull() ? -1 : script.indexOf(to, begin);
    const qsizetype end = found < 0 ? script.size() : found;
    QStringList items;
    for (qsizetype i = begin; i < end; ++i) {
        // Removes every space, not just surrounding ones. For example, "  :nGold ," becomes
        // ":nGold,", and then only one trailing "," or ";" is chopped.
        QString item = script[i].simplified().remove(QLatin1Char(' '));
        if (item.endsWith(QLatin1Char(',')) || item.endsWith(QLatin1Char(';'))) {
            item.chop(1);
        }
        items << item;
    }
    return items;
}

// For example, prefix ":" and {"a", "b"} give {":a", ":b"}, which is the bind-name form compared
// with the VALUES list.
QStringList Prefixed(const QString& prefix, const QStringList& names) {
    QStringList result;
    for (const QString& name : names) {
        result << prefix + name;
    }
    return result;
}

// For example, "nGold" gives "nGold=VALUES(nGold)", in the same order as the input.
QStringList Assignments(const QStringList& columns) {
    QStringList result;
    for (const QString& column : columns) {
        result << QStringLiteral("%1=VALUES(%1)").arg(column);
    }
    return result;
}

TEST_F(Schema, SaveStatementsNameEveryColumnOfTheirTables) {
    // Only `script` and `tableName` are used here. The empty fields are never compared.
    const TExpectedTable players{"CREATE_PLAYER", "players_1", "", "", "", {}, {}};
    const TExpectedTable guilds{"CREATE_GUILD", "guilds_1", "", "", "", {}, {}};
    Create(players);
    Create(guilds);
    // Returns the table's column names in ordinal order, which is the order the save statements
    // are checked against.
    const auto columnsOf = [this](const TExpectedTable& table) {
        QStringList names;
        for (const QStringList& row :
             Rows(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE %1 "
                                 "ORDER BY ORDINAL_POSITION")
                      .arg(Where(table)))) {
            names << row[0];
        }
        return names;
    };
    // This must equal a whole script line exactly, because ListBetween uses indexOf.
    const QString updateLine = QStringLiteral(") ON DUPLICATE KEY UPDATE ");

    // SAVE_PLAYER lists its columns in an order of its own, every column once.
    const QStringList savePlayer = LoadSQLResource(QStringLiteral("SAVE_PLAYER"));
    // The column list runs from the line that is exactly three spaces and "(" up to the first
    // later line that is exactly ")".
    const QStringList named = ListBetween(savePlayer, QStringLiteral("   ("), QStringLiteral(")"));
    QStringList sortedNamed = named;
    QStringList sortedTable = columnsOf(players);
    sortedNamed.sort();
    sortedTable.sort();
    // Sorting both sides checks that the same names appear the same number of times regardless of
    // order, so a missing, extra or duplicated column fails.
    EXPECT_EQ(sortedNamed, sortedTable);
    // The line "(" matches only a line that is exactly that text, not "   (". The lines after it
    // must be the named columns as bind names, in the same order.
    EXPECT_EQ(ListBetween(savePlayer, QStringLiteral("("), updateLine), Prefixed(":", named));
    // Every named column except the first gets a col=VALUES(col) assignment, in the order the
    // statement names them.
    EXPECT_EQ(ListBetween(savePlayer, updateLine, QString()), Assignments(named.mid(1)));

    // SAVE_GUILD names no columns: its values must follow the table order.
    const QStringList saveGuild = LoadSQLResource(QStringLiteral("SAVE_GUILD"));
    // Taken from the created table rather than the expected list, so these checks follow whatever
    // layout the script actually produced.
    const QStringList guildColumns = columnsOf(guilds);
    // With no column list in the statement, the bind names must follow the table's column order
    // exactly, one per column.
    EXPECT_EQ(ListBetween(saveGuild, QStringLiteral("  ("), updateLine),
              Prefixed(":", guildColumns));
    // Every column except the first gets an assignment. By the layout the first test checks, that
    // first column is guildId.
    EXPECT_EQ(ListBetween(saveGuild, updateLine, QString()), Assignments(guildColumns.mid(1)));
}

}  // namespace
}  // namespace olvek::gamedb::test
