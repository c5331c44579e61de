// Character and server records saved to and read from their rows on
// MariaDB: every mapped member survives, the columns a record does not carry
// are kept, times keep their wall-clock reading, and a failed server save (a
// lost connection included) leaves the stored server as it was.

#include "gamedb/RowMapping.h"
#include "records/DBSave.h"
#include "tests/gamedb/GameDbFixture.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace olvek::gamedb::test {
namespace {

using records::TBytes;
using records::TDBUserItem;
using records::TDBUserItemList;
using records::TGuildData;
using records::THumRecord;
using records::TMail;
using records::TMailData;
using records::TServerData;

constexpr std::uint64_t kAllBits64 = std::numeric_limits<std::uint64_t>::max();

// Values vary with `seed`, so a second save of the same id must overwrite
// every column to read back equal.
TBytes Bytes(std::size_t size, int seed) {
    TBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 37 + static_cast<std::size_t>(seed)) % 256);
    }
    bytes.front() = 0;  // zero and 0xFF bytes pass untouched
    bytes.back() = 0xFF;
    return bytes;
}

std::string Text(const char* text, int seed) {
    return text + std::to_string(seed);
}

TDBUserItem Item(int seed) {
    TDBUserItem item;
    item.makeIndex = 10'000'000'000ull + static_cast<std::uint64_t>(seed);
    item.configId = 1000u + static_cast<std::uint32_t>(seed);
    item.dura = 5000;
    item.duraMax = 7000;
    item.addValueList = {1, 2, static_cast<std::uint32_t>(seed)};
    item.AddProperty.upgrade = 3;
    item.AddProperty.luck = -2;
    item.name = Text("屠龙刀", seed);
    return item;
}

TDBUserItemList Items(int seed) {
    TDBUserItemList list;
    list.itemsList.Add(Item(seed));
    list.itemsList.Add(Item(seed + 1));
    return list;
}

TMailData Mails(int seed) {
    TMailData mails;
    TMail& mail = mails.mailsList.Add();
    mail.idx = seed;
    mail.from = Text("系统", seed);
    mail.subject = "补偿";
    mail.hasAttachment = true;
    mail.item1 = Item(seed);
    mail.gold = 100 * seed;
    mails.unread = 1;
    return mails;
}

// A character with every member set; text is non-ASCII and fits its column,
// and numbers fit the way their columns are bound.
THumRecord Character(int seed) {
    const bool flag = seed % 2 == 1;
    const auto n = [seed](int base) { return base + seed; };
    const auto u = [seed](std::uint32_t base) { return base + static_cast<std::uint32_t>(seed); };
    THumRecord r;
    r.playerId = 10'000'000'000ull + 77;  // beyond 32 bits
    r.serverId = 1;
    r.account = Text("账号", seed);
    r.chrName = "战士小明";
    r.boDeleted = flag;
    r.boSelected = flag;
    r.nSelectID = u(1);
    r.dCreateDate = 40000.5;  // saving stores the current time instead
    r.dUpdateDate = 40001.5;
    r.curMap = Text("比奇", seed);
    r.curX = u(330);
    r.curY = u(331);
    r.dir = u(4);
    r.hair = u(2);
    r.sex = u(1);
    r.job = u(2);
    r.header = u(3);
    r.gold = n(2'000'000'000);
    r.level = n(85);
    r.ability = Bytes(40, seed);
    r.statusTimeArr = Bytes(24, seed + 1);
    r.homeMap = Text("盟重", seed);
    r.homeX = u(289);
    r.homeY = u(618);
    r.dearName = Text("小红", seed);
    r.masterName = Text("师父", seed);
    r.isMaster = flag;
    r.creditPoint = u(10);
    r.divorce = u(1);
    r.marryCount = u(2);
    r.storagePwd = Text("密码", seed);
    r.reLevel = u(3);
    r.bonusAbil = Bytes(20, seed + 2);
    r.bonusPoint = u(15);
    r.gameGold = n(5000);
    r.gameDiamond = n(600);
    r.gameGird = n(70);
    r.gamePoint = n(80);
    r.gameGlory = n(90);
    r.paymentPoint = n(1000);
    r.pkPoint = n(-100);
    r.allowGroup = n(1);
    r.AttatckMode = u(2);
    r.incHealth = u(11);
    r.incSpell = u(12);
    r.incHealing = u(13);
    r.fightZoneDieCount = u(14);
    r.locklogon = flag;
    r.contribution = n(65'000);  // bound as an unsigned 16-bit word
    r.hungerStatus = n(3);
    r.allowGuildRecall = flag;
    r.groupRecallTime = u(60'000);  // likewise
    r.bodyLuck = n(7);              // the column holds whole numbers
    r.allowGroupReCall = flag;
    r.expRate = n(150);
    r.expTime = n(3600);
    r.lastOutStatus = u(1);
    r.masterCount = u(2);
    r.status = 0xFFFF'FFF0u + u(0);  // stored as a negative int, read back unsigned
    r.unknow.DrinkWineQuality = n(1);
    r.unknow.IsTrainingNG = true;
    r.unknow.MakeWineAlcohol = n(-8);
    r.questflag = Bytes(64, seed + 3);
    r.humItems = Items(seed);
    r.bagItems = Items(seed + 10);
    r.humMagics.MagicList.Add().wMagIdx = u(12);
    r.storageItems = Items(seed + 20);
    r.humTitles = Bytes(8, seed + 4);
    r.winExp = kAllBits64 - static_cast<std::uint64_t>(seed) + 1;  // -seed in the column
    r.usesItemTick = u(123'456);
    r.nReserved = n(1);
    r.nReserved1 = n(2);
    r.nReserved2 = n(3);
    r.nReserved3 = n(4);
    r.n_Reserved = n(5);
    r.n_Reserved1 = n(6);
    r.n_Reserved2 = n(7);
    r.n_Reserved3 = n(8);
    r.boReserved = flag;
    r.boReserved1 = flag;
    r.boReserved2 = flag;
    r.boReserved3 = flag;
    r.m_GiveDate = n(20'240'101);
    r.exp68 = 0xFFFF'FFFFu - u(0);
    r.maxExp68 = u(4000);
    r.expSkill69 = n(69);
    r.humPulses = Bytes(16, seed + 5);
    r.batterMagicOrder.orderList = {3, -1, n(1000)};
    r.memberType = u(1);
    r.memberLevel = u(5);
    r.humVarData = Bytes(32, seed + 6);
    r.allowDeal = flag;
    r.allowGuild = flag;
    r.allowRealive = flag;
    r.showFashion = flag;
    r.nation = u(200);  // bound as an unsigned byte
    r.nTotalAbil = n(900);
    r.nMinPrimaryAbil = n(100);
    r.nMaxPrimaryAbil = n(300);
    r.binData1.nFunctionState = n(1);
    r.binData1.nPaoDianPoint = n(2);
    r.bagSpace = n(46);
    r.storageSpace = n(48);
    r.bigStorageSpace = n(240);
    r.defValue = Text("v1=10;v2=中", seed);
    r.bigStorageItems = Items(seed + 30);
    r.relation.friendList.Add().name = Text("朋友", seed);
    r.relation.blackList.Add().playerId = 10'000'000'001ull;
    r.relation.enemyList.Add().addTime = 45000.25;
    r.stallData.name = Text("小摊", seed);
    r.stallData.sellItemsList.Add().item = Item(seed);
    r.stallData.logsList = {"卖出", ""};
    r.mail = Mails(seed);
    return r;
}

// What reading the saved `seed` character into a fresh record must give:
// the members without a column stay empty (Character() leaves them so),
// and both dates are the save's, taken from `read` once checked.
THumRecord ExpectedRead(int seed, const THumRecord& read) {
    THumRecord expected = Character(seed);
    expected.dCreateDate = read.dCreateDate;
    expected.dUpdateDate = read.dUpdateDate;
    return expected;
}

// Records compare by their encoding, which covers every member.
QByteArray Encoded(const records::TAbstractProtoBufClass& record) {
    const TBytes bytes = record.SaveToBytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()))
        .toHex(' ');
}

double NowAsDayCount() {
    const QDateTime now = QDateTime::currentDateTime();
    return static_cast<double>(QDate(1899, 12, 30).daysTo(now.date())) +
           now.time().msecsSinceStartOfDay() / 86'400'000.0;
}

void ExpectNow(double dayCount) {
    EXPECT_LT(std::abs(dayCount - NowAsDayCount()), 60.0 / 86'400) << dayCount;
}

TGuildData Guild(std::int64_t guildId, const std::string& name, int seed) {
    TGuildData g;
    g.guildId = guildId;
    g.serverId = 1;
    g.name = name;
    g.buildPoint = 10 + seed;
    g.aurae = 20 + seed;
    g.stability = 30 + seed;
    g.flourishing = 40 + seed;
    g.maxMemeber = 50 + seed;
    g.IsOpenGuildFountain = seed % 2 == 1;
    g.guildFountain = 60 + seed;
    g.defVar = Text("行会变量", seed);
    g.guildText = Text("会长", seed);
    return g;
}

TServerData Server(int seed) {
    TServerData s;
    s.serverId = 1;
    s.serverName = Text("一区", seed);
    s.openTime = 45000.5 + seed;  // whole seconds: the columns keep no fractions
    s.mergeTime = 45300.25 + seed;
    s.globalG = Text("G变量", seed);
    s.globalA = Text("A变量", seed);
    s.defVar = Text("服务器变量", seed);
    auto& store = s.itemStore.itemsList.Add();
    store.name = Text("仓库", seed);
    store.items.item = Item(seed);
    store.items.eventType = "活动";
    s.GlobalMail = Mails(seed);
    s.itemNumber =
        (std::uint64_t{1} << 63) + static_cast<std::uint64_t>(seed);  // a negative bigint
    s.lottery = Text("彩票", seed);
    s.guilds.guildsList.Add(Guild(10'000'000'001, "天下第一", seed));
    s.guilds.guildsList.Add(Guild(10'000'000'002, "江湖", seed));
    return s;
}

class RecordMapping : public GameDbTest {
protected:
    void SetUp() override {
        GameDbTest::SetUp();
        FEngine = MakeEngine(1);
        FEngine->CheckCreateTable();
    }
    void TearDown() override {
        FEngine.reset();
        GameDbTest::TearDown();
    }

    TVarnDBEngine& Engine() { return *FEngine; }

    // The character as GetHumData reads it into a fresh record.
    THumRecord ReadCharacter(const char* name = "战士小明") {
        THumRecord read;
        EXPECT_TRUE(Engine().GetHumData(QString(), QString::fromUtf8(name), read));
        return read;
    }

    QStringList PlayerColumns(const QString& columns) const {
        return Rows(QStringLiteral("SELECT %1 FROM players_1").arg(columns)).value(0);
    }

private:
    std::unique_ptr<TVarnDBEngine> FEngine;
};

TEST_F(RecordMapping, CharacterReadsBackEqualInEveryMappedMember) {
    for (int seed : {1, 2}) {  // an insert, then an update of every column
        SCOPED_TRACE(seed);
        EXPECT_TRUE(Engine().AddOrSetHumData(Character(seed)));
        const THumRecord read = ReadCharacter();
        ExpectNow(read.dCreateDate);
        ExpectNow(read.dUpdateDate);
        EXPECT_EQ(Encoded(read), Encoded(ExpectedRead(seed, read)));
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM players_1"), "1");
    EXPECT_TRUE(Engine().AddOrSetHumData(Character(2))) << "an unchanged save";
    EXPECT_TRUE(Engine().AddOrSetServerData(Server(2))) << "an unchanged save";

    THumRecord other = Character(3);
    other.playerId += 1;
    other.chrName = "法师";
    EXPECT_TRUE(Engine().AddOrSetHumData(other));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM players_1"), "2");
}

// A round trip cannot tell two swapped columns apart: the row itself must
// hold each member in the column of its name.
TEST_F(RecordMapping, EachMemberIsStoredInItsOwnColumn) {
    const THumRecord saved = Character(1);
    ASSERT_TRUE(Engine().AddOrSetHumData(saved));

    const std::pair<const char*, const char*> scalars[] = {
        {"playerId", "10000000077"},
        {"serverId", "1"},
        {"sAccount", "账号1"},
        {"sChrName", "战士小明"},
        {"nSelectID", "2"},
        {"sCurMap", "比奇1"},
        {"wCurX", "331"},
        {"wCurY", "332"},
        {"btDir", "5"},
        {"btHair", "3"},
        {"btSex", "2"},
        {"btJob", "3"},
        {"btHeader", "4"},
        {"nGold", "2000000001"},
        {"nLevel", "86"},
        {"sHomeMap", "盟重1"},
        {"wHomeX", "290"},
        {"wHomeY", "619"},
        {"sDearName", "小红1"},
        {"sMasterName", "师父1"},
        {"btCreditPoint", "11"},
        {"btDivorce", "2"},
        {"btMarryCount", "3"},
        {"sStoragePwd", "密码1"},
        {"btReLevel", "4"},
        {"nBonusPoint", "16"},
        {"nGameGold", "5001"},
        {"nGameDiaMond", "601"},
        {"nGameGird", "71"},
        {"nGamePoint", "81"},
        {"btGameGlory", "91"},
        {"nPayMentPoint", "1001"},
        {"nPKPOINT", "-99"},
        {"btAllowGroup", "2"},
        {"btAttatckMode", "3"},
        {"btIncHealth", "12"},
        {"btIncSpell", "13"},
        {"btIncHealing", "14"},
        {"btFightZoneDieCount", "15"},
        {"wContribution", "65001"},
        {"nHungerStatus", "4"},
        {"wGroupRcallTime", "60001"},
        {"dBodyLuck", "8"},
        {"nEXPRATE", "151"},
        {"nExpTime", "3601"},
        {"btLastOutStatus", "2"},
        {"wMasterCount", "3"},
        {"btStatus", "-15"},
        {"n_WinExp", "-1"},
        {"n_UsesItemTick", "123457"},
        {"nReserved", "2"},
        {"nReserved1", "3"},
        {"nReserved2", "4"},
        {"nReserved3", "5"},
        {"n_Reserved", "6"},
        {"n_Reserved1", "7"},
        {"n_Reserved2", "8"},
        {"n_Reserved3", "9"},
        {"m_GiveDate", "20240102"},
        {"Exp68", "-2"},
        {"MaxExp68", "4001"},
        {"nExpSkill69", "70"},
        {"btMemberType", "2"},
        {"btMemberLevel", "6"},
        {"btNation", "201"},
        {"dataVersion", "1"},
        {"nTotalAbil", "901"},
        {"nMinPrimaryAbil", "101"},
        {"nMaxPrimaryAbil", "301"},
        {"nBagSpace", "47"},
        {"nStorageSpace", "49"},
        {"nBigStorageSpace", "241"},
        {"sDefValue", "v1=10;v2=中1"},
    };
    for (const auto& [column, value] : scalars) {
        EXPECT_EQ(PlayerColumns(column).value(0), QString::fromUtf8(value)) << column;
    }

    const auto hex = [](const TBytes& bytes) {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()))
            .toHex()
            .toUpper();
    };
    const std::pair<const char*, TBytes> blobs[] = {
        {"Abil", saved.ability},
        {"wStatusTimeArr", saved.statusTimeArr},
        {"BonusAbil", saved.bonusAbil},
        {"UnKnow", saved.unknow.SaveToBytes()},
        {"QuestFlag", saved.questflag},
        {"HumItems", saved.humItems.SaveToBytes()},
        {"BagItems", saved.bagItems.SaveToBytes()},
        {"HumMagics", saved.humMagics.SaveToBytes()},
        {"StorageItems", saved.storageItems.SaveToBytes()},
        {"HumTitles", saved.humTitles},
        {"HumPulses", saved.humPulses},
        {"BatterMagicOrder", saved.batterMagicOrder.SaveToBytes()},
        {"m_nVarData", saved.humVarData},
        {"BinData1", saved.binData1.SaveToBytes()},
        {"BigStorageItems", saved.bigStorageItems.SaveToBytes()},
        {"Relation", saved.relation.SaveToBytes()},
        {"StallData", saved.stallData.SaveToBytes()},
        {"Mail", saved.mail.SaveToBytes()},
    };
    for (const auto& [column, bytes] : blobs) {
        EXPECT_EQ(PlayerColumns(QStringLiteral("HEX(%1)").arg(QLatin1String(column))).value(0),
                  QString::fromLatin1(hex(bytes)))
            << column;
    }
}

TEST_F(RecordMapping, SavingFillsTheColumnsTheRecordDoesNotDecide) {
    THumRecord record;
    record.playerId = 5;
    record.serverId = 1;
    record.winExp = kAllBits64;
    record.usesItemTick = 0x1'0000'0005ull;  // only the low 32 bits are kept
    ASSERT_TRUE(Engine().AddOrSetHumData(record));

    EXPECT_EQ(PlayerColumns("dataVersion, n_WinExp, n_UsesItemTick"),
              (QStringList{"1", "-1", "5"}));
    // Empty item lists are stored as empty blobs, not NULL.
    EXPECT_EQ(PlayerColumns("LENGTH(HumItems), LENGTH(BagItems), LENGTH(StorageItems), "
                            "LENGTH(BigStorageItems)"),
              (QStringList{"0", "0", "0", "0"}));
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString& date : PlayerColumns("dCreateDate, dUpdateDate")) {
        EXPECT_LT(std::abs(QDateTime::fromString(date, Qt::ISODate).secsTo(now)), 60)
            << date.toStdString();
    }

    Db().ExecSQL("UPDATE players_1 SET n_WinExp = -1, n_UsesItemTick = -2");
    THumRecord read;
    ASSERT_TRUE(Engine().GetHumData(QString(), QString(), read));
    EXPECT_EQ(read.winExp, kAllBits64);
    EXPECT_EQ(read.usesItemTick, kAllBits64 - 1);
}

TEST_F(RecordMapping, UpdateKeepsTheSkillColumnsTheRecordDoesNotCarry) {
    ASSERT_TRUE(Engine().AddOrSetHumData(Character(1)));
    EXPECT_EQ(PlayerColumns("HumNGMagics IS NULL, HumBatterMagics IS NULL"),
              (QStringList{"1", "1"}));

    Db().ExecSQL("UPDATE players_1 SET HumNGMagics = 'ng', HumBatterMagics = 'batter'");
    ASSERT_TRUE(Engine().AddOrSetHumData(Character(2)));
    EXPECT_EQ(PlayerColumns("HumNGMagics, HumBatterMagics, sAccount"),
              (QStringList{"ng", "batter", "账号2"}));
}

TEST_F(RecordMapping, NullOrEmptyBlobsLeaveTheMembersAsTheyWere) {
    ASSERT_TRUE(Engine().AddOrSetHumData(Character(1)));
    const char* blobColumns =
        "Abil, wStatusTimeArr, BonusAbil, UnKnow, QuestFlag, HumItems, BagItems, HumMagics, "
        "StorageItems, HumTitles, HumPulses, BatterMagicOrder, m_nVarData, BinData1, "
        "BigStorageItems, Relation, StallData, Mail";
    for (const char* value : {"NULL", "''"}) {
        SCOPED_TRACE(value);
        QString assignments;
        for (const QString& column : QString::fromLatin1(blobColumns).split(", ")) {
            assignments += (assignments.isEmpty() ? "" : ", ") + column + " = " + value;
        }
        Db().ExecSQL("UPDATE players_1 SET " + assignments);

        // Read over a full record, the blob members keep what it held.
        THumRecord read = Character(1);
        ASSERT_TRUE(Engine().GetHumData(QString(), "战士小明", read));
        EXPECT_EQ(Encoded(read), Encoded(ExpectedRead(1, read)));
    }
}

TEST_F(RecordMapping, GetHumDataFindsOnlyThisServersCharacterOfThatName) {
    ASSERT_TRUE(Engine().AddOrSetHumData(Character(1)));
    Db().ExecSQL("UPDATE players_1 SET serverId = 2");

    THumRecord record = Character(5);
    EXPECT_FALSE(Engine().GetHumData(QString(), "战士小明", record));
    EXPECT_FALSE(Engine().GetHumData(QString(), "nobody", record));
    EXPECT_EQ(Encoded(record), Encoded(Character(5)));
}

TEST_F(RecordMapping, GetHumDataErrorsCarryTheStatement) {
    ASSERT_TRUE(Engine().AddOrSetHumData(Character(1)));
    const struct {
        const char* breakage;
        const char* cause;
    } cases[] = {
        // An item whose varint runs off its five bytes.
        {"UPDATE players_1 SET HumItems = x'0a05ffffffffff'",
         "Protocol buffer exception: eof encounterd"},
        {"DROP TABLE players_1", "doesn't exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.breakage);
        Db().ExecSQL(c.breakage);
        THumRecord record;
        try {
            Engine().GetHumData(QString(), "战士小明", record);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            const QString message = QString::fromUtf8(error.what());
            EXPECT_TRUE(
                message.endsWith(" , SELECT * FROM `players_1` WHERE serverId=:serverId "
                                 "AND sChrName=:ChrName\r\n"))
                << error.what();
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.cause))) << error.what();
            EXPECT_FALSE(message.startsWith(" , ")) << "the first error's message is missing";
        }
    }
}

TEST_F(RecordMapping, ServerAndGuildsReadBackEqual) {
    for (int seed : {1, 2}) {  // an insert, then an update of every column
        SCOPED_TRACE(seed);
        EXPECT_TRUE(Engine().AddOrSetServerData(Server(seed)));
        TServerData read;
        EXPECT_TRUE(Engine().GetServerData(1, read));
        EXPECT_EQ(Encoded(read), Encoded(Server(seed)));
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM servers"), "1");
    EXPECT_EQ(Rows("SELECT guildId FROM guilds_1 ORDER BY guildId"),
              (QList<QStringList>{{"10000000001"}, {"10000000002"}}));
}

TEST_F(RecordMapping, SavingTheServerKeepsItsMergedServers) {
    ASSERT_TRUE(Engine().AddOrSetServerData(Server(1)));
    Db().ExecSQL("UPDATE servers SET mergedServers = '2,3'");
    ASSERT_TRUE(Engine().AddOrSetServerData(Server(2)));
    EXPECT_EQ(Rows("SELECT serverName, mergedServers FROM servers"),
              (QList<QStringList>{{"一区2", "2,3"}}));
}

TEST_F(RecordMapping, GetServerDataWithoutItsRowStillReadsEveryGuild) {
    TServerData other = Server(1);
    other.guilds.guildsList[1].serverId = 2;  // the guild table holds any server's guilds
    ASSERT_TRUE(Engine().AddOrSetServerData(other));

    TServerData read;
    read.serverName = "未改";
    EXPECT_FALSE(Engine().GetServerData(99, read));
    EXPECT_EQ(read.serverName, "未改");
    ASSERT_EQ(read.guilds.guildsList.Count(), 2u);
    EXPECT_EQ(Encoded(read.guilds.guildsList[0]), Encoded(other.guilds.guildsList[0]));
    EXPECT_EQ(Encoded(read.guilds.guildsList[1]), Encoded(other.guilds.guildsList[1]));
}

// A save that fails partway raises its own error and leaves the stored server
// and guilds as they were; the connection is usable afterwards, outside any
// transaction.
TEST_F(RecordMapping, AFailedServerSaveChangesNothing) {
    const struct {
        const char* what;
        void (*breakSave)(TServerData&);
        const char* error;
    } cases[] = {
        {"a third guild's name too long for its column (after the server row and two guilds)",
         [](TServerData& s) {
             s.guilds.guildsList.Add(Guild(10'000'000'003, std::string(33, 'x'), 2));
         },
         "Data too long for column 'name' at row 1"},
        {"a time that is no date",
         [](TServerData& s) { s.mergeTime = std::numeric_limits<double>::quiet_NaN(); },
         "The day count nan is no date between 0001-01-01 and 9999-12-31"},
        // The save statement updates whichever row a new guild clashes with,
        // so a new guild named like another one would silently overwrite it.
        {"a new guild named like another one",
         [](TServerData& s) { s.guilds.guildsList.Add(Guild(10'000'000'003, "江湖", 7)); },
         "Duplicate entry '江湖' for key 'name'"},
    };
    ASSERT_TRUE(Engine().AddOrSetServerData(Server(1)));
    Db().ExecSQL("UPDATE servers SET mergedServers = '2'");
    const QList<QStringList> serverBefore = Rows("SELECT * FROM servers");
    const QList<QStringList> guildsBefore = Rows("SELECT * FROM guilds_1 ORDER BY guildId");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TServerData broken = Server(2);
        c.breakSave(broken);
        try {
            Engine().AddOrSetServerData(broken);
            ADD_FAILURE() << "saved";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_EQ(Rows("SELECT * FROM servers"), serverBefore);
        EXPECT_EQ(Rows("SELECT * FROM guilds_1 ORDER BY guildId"), guildsBefore);
    }

    ASSERT_TRUE(Engine().AddOrSetServerData(Server(3)));
    EXPECT_EQ(Value("SELECT serverName FROM servers"), "一区3");
}

// The server drops the engine's connection in the middle of a save, and the
// next statement comes when the liveness probe is due. The server has rolled
// the save's transaction back, so the save must fail rather than go on with
// autocommitted statements on a new session; afterwards the engine
// reconnects as usual.
TEST_F(RecordMapping, AConnectionLostInTheMiddleOfASaveFailsTheSave) {
    ASSERT_TRUE(Engine().AddOrSetServerData(Server(1)));
    const QList<QStringList> serverBefore = Rows("SELECT * FROM servers");
    const QList<QStringList> guildsBefore = Rows("SELECT * FROM guilds_1 ORDER BY guildId");
    QStringList connection;
    Engine().DBManager().QueryValues("SELECT CONNECTION_ID()", connection);

    // The tick source is asked before each statement. Once the save has
    // written its server row (seen uncommitted from outside), it kills the
    // engine's connection and moves the clock past the probe interval.
    Db().ExecSQL("SET SESSION TRANSACTION ISOLATION LEVEL READ UNCOMMITTED");
    std::uint32_t tick = 1'000'000;
    bool killed = false;
    dynamic_cast<db::TUniDBManager&>(Engine().DBManager()).SetTickSource([&] {
        if (!killed && Value("SELECT COUNT(*) FROM servers WHERE serverName = '一区2'") == "1") {
            Db().ExecSQL("KILL CONNECTION " + connection.value(0));
            killed = true;
            tick += 20'000;
        }
        return tick;
    });
    EXPECT_THROW(Engine().AddOrSetServerData(Server(2)), db::EDBError);
    ASSERT_TRUE(killed);
    // The killed session may still be rolling back: look at committed rows.
    Db().ExecSQL("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    EXPECT_EQ(Rows("SELECT * FROM servers"), serverBefore);
    EXPECT_EQ(Rows("SELECT * FROM guilds_1 ORDER BY guildId"), guildsBefore);

    tick += 20'000;
    ASSERT_TRUE(Engine().AddOrSetServerData(Server(3)));
    EXPECT_EQ(Value("SELECT serverName FROM servers"), "一区3");
}

// Day counts are wall-clock readings. This binary runs in a zone with daylight
// saving (TZ=Europe/Berlin, set by tests/gamedb/CMakeLists.txt), where a time
// counted from local midnight is an hour off on the days the clocks change.
bool ClocksChangeOn(const QDate& day) {
    return QDateTime(day, QTime(0, 0)).offsetFromUtc() !=
           QDateTime(day.addDays(1), QTime(0, 0)).offsetFromUtc();
}

TEST_F(RecordMapping, TimesKeepTheirWallClockReadingOnTheDaysTheClocksChange) {
    ASSERT_TRUE(ClocksChangeOn(QDate(2024, 3, 31)) && ClocksChangeOn(QDate(2024, 10, 27)))
        << "run in a zone with daylight saving, as ctest does (TZ=Europe/Berlin)";
    constexpr double kHalfPastTwo = 2.5 / 24;
    const struct {
        const char* when;
        double dayCount;
        const char* stored;
    } cases[] = {
        {"noon, clocks gone forward", 45382.5, "2024-03-31 12:00:00"},
        {"the hour the clocks skip", 45382 + kHalfPastTwo, "2024-03-31 02:30:00"},
        {"noon, clocks gone back", 45592.5, "2024-10-27 12:00:00"},
        {"the hour that repeats", 45592 + kHalfPastTwo, "2024-10-27 02:30:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        TServerData server = Server(1);
        server.openTime = c.dayCount;
        server.mergeTime = c.dayCount;
        ASSERT_TRUE(Engine().AddOrSetServerData(server));
        EXPECT_EQ(Rows("SELECT CAST(openTime AS CHAR), CAST(mergeTime AS CHAR) FROM servers"),
                  (QList<QStringList>{{c.stored, c.stored}}));
        TServerData read;
        ASSERT_TRUE(Engine().GetServerData(1, read));
        EXPECT_DOUBLE_EQ(read.openTime, c.dayCount);
        EXPECT_DOUBLE_EQ(read.mergeTime, c.dayCount);
    }
}

// A NULL time reads as day count 0, which is saved as NULL again.
TEST_F(RecordMapping, ANullTimeStaysNullThroughAReadAndASave) {
    ASSERT_TRUE(Engine().AddOrSetServerData(Server(1)));
    Db().ExecSQL("UPDATE servers SET openTime = NULL");
    TServerData read;
    ASSERT_TRUE(Engine().GetServerData(1, read));
    EXPECT_EQ(read.openTime, 0.0);
    ASSERT_TRUE(Engine().AddOrSetServerData(read));
    EXPECT_EQ(Rows("SELECT openTime, CAST(mergeTime AS CHAR) FROM servers"),
              (QList<QStringList>{{"<null>", "2024-01-10 06:00:00"}}));
}

// Day counts cover the years 1 to 9999; anything else (NaN and the
// infinities included) is refused with an error instead of a made-up date.
TEST(DayCount, OnlyTheYears1To9999AreDates) {
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    EXPECT_EQ(FromDayCount(-693593.0), first);
    EXPECT_EQ(FromDayCount(2958465 + 86'399'999 / 86'400'000.0), last);
    EXPECT_EQ(FromDayCount(-1.25), QDateTime(QDate(1899, 12, 28), QTime(18, 0), Qt::UTC));
    for (const double dayCount :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), -693593.000001, 2958466.0, 1e300, -1e300}) {
        SCOPED_TRACE(dayCount);
        try {
            FromDayCount(dayCount);
            ADD_FAILURE() << "made a date";
        } catch (const std::range_error& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what())
                            .endsWith(" is no date between 0001-01-01 and 9999-12-31"))
                << error.what();
        }
    }
}

}  // namespace
}  // namespace olvek::gamedb::test
