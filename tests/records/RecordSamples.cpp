/*
 * Builds sample records filled with seed-dependent values. The helpers U32, I32, Text and Bytes
 * turn a seed and a base into field values. The makers build from the bottom up: attributes and
 * magics, then items, item lists, relations, stalls and mails, and finally MakeCharacter and
 * MakeServer. The counts in TCharacterSize and TServerSize set how many list entries are added.
 * The makers share no state, so the same seed and sizes give the same record each time.
 */
#include "RecordSamples.h"

#include <cstdint>
#include <string>

namespace olvek::records::samples {
namespace {

// A 32-bit value from 2^31, which the records write in 10 bytes.
constexpr std::uint32_t kHighUInt32 = 0x80000000u;

// Adds the seed to the base in unsigned 32-bit arithmetic, so it wraps modulo 2^32. For example,
// seed 5 with base kHighUInt32 gives 0x80000005, which keeps the value at or above 2^31.
std::uint32_t U32(std::size_t seed, std::uint32_t base) {
    return base + static_cast<std::uint32_t>(seed);
}

// Moves away from zero, so no sample value is 0 (which is not written).
std::int32_t I32(std::size_t seed, std::int32_t base) {
    // Seed 0 returns the base unchanged. With base -1 and seed 3 the result is -4; with base 25000
    // and seed 3 it is 25003.
    const auto offset = static_cast<std::int32_t>(seed);
    return base < 0 ? base - offset : base + offset;
}

// Appends the seed in decimal, so stem "好友" with seed 3 gives "好友3", and texts with different
// seeds differ.
std::string Text(const std::string& stem, std::size_t seed) {
    return stem + std::to_string(seed);
}

// Fills `count` bytes that step by 37 from `first`.
TBytes Bytes(std::size_t count, std::uint8_t first) {
    TBytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The sum is truncated to 8 bits. With first 1 the bytes run 1, 38, 75, …, and at i = 7
        // the value 260 wraps to 4. With first 0 the very first byte is zero.
        bytes[i] = static_cast<std::uint8_t>(first + 37 * i);  // holds zero bytes too
    }
    return bytes;
}

// All three fields are offset by the same seed. MakeItem adds two of these with seeds seed and
// seed + 1, so the two entries differ.
TActorAttr MakeAttr(std::size_t seed) {
    TActorAttr attr;
    attr.attrType = U32(seed, 3);
    attr.attrValue = U32(seed, 1500);
    attr.index = U32(seed, 1);
    return attr;
}

// attrValue starts at 2^31, so every attribute state carries a value in the high half of the
// 32-bit range.
TActorAttrState MakeAttrState(std::size_t seed) {
    TActorAttrState attr;
    attr.attrType = U32(seed, 7);
    attr.attrValue = U32(seed, kHighUInt32);
    attr.state = U32(seed, 2);
    attr.index = U32(seed, 4);
    return attr;
}

// Appends to whatever the list already holds. Items get consecutive seeds seed, seed + 1, and so
// on, so no two items added by one call are equal.
void FillItemList(TProtoBufClassList<TDBUserItem>& list, std::size_t count, std::size_t seed) {
    for (std::size_t i = 0; i < count; ++i) {
        list.Add(MakeItem(seed + i));
    }
}

// A count of 0 yields a list with no items.
TDBUserItemList MakeItemList(std::size_t count, std::size_t seed) {
    TDBUserItemList list;
    FillItemList(list.itemsList, count, seed);
    return list;
}

// nLeftCdTime starts at -1 and, through I32, only moves further below zero as the seed grows.
TDBMagic MakeMagic(std::size_t seed) {
    TDBMagic magic;
    magic.wMagIdx = U32(seed, 100);
    magic.btLevel = U32(seed, 3);
    magic.btStrengthen = U32(seed, 1);
    magic.btKey = U32(seed, 5);
    magic.nTranPoint = I32(seed, 25000);
    magic.nLeftCdTime = I32(seed, -1);
    return magic;
}

TRelation MakeRelation(std::size_t seed) {
    TRelation relation;
    relation.name = Text("好友", seed);
    // Player ids start at 2^63, above the signed 64-bit maximum. addTime is 45000.5 plus the seed,
    // so it keeps a fractional part.
    relation.playerId = 0x8000000000000000ull + seed;
    relation.addTime = 45000.5 + static_cast<double>(seed);
    return relation;
}

void FillRelations(TProtoBufClassList<TRelation>& list, std::size_t count, std::size_t seed) {
    for (std::size_t i = 0; i < count; ++i) {
        list.Add(MakeRelation(seed + i));
    }
}

// Each loop pass adds one sale and one buy-back. The sale item is seeded from seed + i, but all
// prices come from the index i, so stalls with different seeds share their prices. The stall's own
// item list is seeded from seed + 50. The middle log entry is empty on purpose, and the character
// round-trip test checks that it survives.
TDBStallData MakeStall(std::size_t items, std::size_t seed) {
    TDBStallData stall;
    stall.gold = I32(seed, 1000);
    stall.gamegold = I32(seed, 20);
    stall.gamepoint = I32(seed, 30);
    stall.name = Text("摊位", seed);
    for (std::size_t i = 0; i < items; ++i) {
        TDBStallSellItem& sell = stall.sellItemsList.Add();
        sell.item = MakeItem(seed + i);
        sell.regTime = 45100.25;
        sell.goldPrice = I32(i, 5000);
        sell.gameGoldPrice = I32(i, 50);
        sell.gamePointPrice = I32(i, 5);
        TDBStallBuyBackItem& buyBack = stall.buyBackItemsList.Add();
        buyBack.itemName = Text("回购", i);
        buyBack.count = I32(i, 2);
        buyBack.goldPrice = I32(i, 400);
        buyBack.gameGoldPrice = I32(i, 40);
        buyBack.gamePointPrice = I32(i, 4);
        buyBack.regTime = 45100.75;
    }
    stall.state = 1;
    FillItemList(stall.itemsList, items, seed + 50);
    stall.logsList = {"售出 1", "", "售出 2"};
    return stall;
}

}  // namespace

// makeIndex starts at 2^63. The value lists deliberately mix a zero, values from 2^31, the 32-bit
// maximum, 2^40, and a value counting down from the 64-bit maximum. The texts mix ASCII and
// non-ASCII.
TDBUserItem MakeItem(std::size_t seed) {
    TDBUserItem item;
    item.makeIndex = 0x8000000000000000ull + seed;
    item.configId = U32(seed, 1001);
    item.dura = U32(seed, 5000);
    item.duraMax = U32(seed, 7000);
    item.need = U32(seed, 1);
    item.needLevel = U32(seed, 40);
    item.addLValueList = {1, 0, U32(seed, kHighUInt32)};
    item.addValueList = {U32(seed, 12), 0xFFFFFFFFu};
    item.AddProperty.upgrade = U32(seed, 3);
    item.AddProperty.maxUpgrade = U32(seed, 9);
    item.AddProperty.color = U32(seed, 0xFF00FF);
    item.AddProperty.light = U32(seed, 1);
    item.AddProperty.customName = true;
    item.AddProperty.soulLevel = U32(seed, 2);
    item.AddProperty.effect = U32(seed, 17);
    item.AddProperty.undefined1 = I32(seed, -5);
    item.AddProperty.undefined2 = I32(seed, 6);
    item.AddProperty.undefined3 = I32(seed, 7);
    item.AddProperty.speed = I32(seed, -200);
    item.AddProperty.luck = I32(seed, 3);
    item.addPointList.Add(MakeAttr(seed));
    item.addPointList.Add(MakeAttr(seed + 1));
    item.addLevelList.Add(MakeAttrState(seed));
    item.addHoleList = {U32(seed, 1), U32(seed, 2)};
    item.soulExp = U32(seed, 999);
    item.limit = U32(seed, 1);
    item.look = U32(seed, 310);
    item.shape = U32(seed, 11);
    item.outway = U32(seed, 2);
    item.customEffect = U32(seed, 4);
    item.state = U32(seed, 1);
    item.outerEffect = U32(seed, 21);
    item.smallEffect = U32(seed, 22);
    item.innerEffect = U32(seed, 23);
    item.anicount = U32(seed, 8);
    item.caption1 = Text("神器·", seed);
    item.caption2 = "caption two";
    item.caption3 = "第三";
    item.text1 = "text one";
    item.text2 = "文本二";
    item.text3 = "text three";
    item.fromDateTime = U32(seed, 1700000000);
    item.desc = Text("传说中的武器 ", seed);
    item.DropEff = U32(seed, 5);
    item.OutWaysList = {U32(seed, 1), U32(seed, 2), U32(seed, 3)};
    item.OutWays2List = {std::uint64_t{1} << 40, 0xFFFFFFFFFFFFFFFFull - seed};
    item.customValueList = {U32(seed, 77)};
    item.pos = U32(seed, 12);
    item.name = Text("屠龙刀", seed);
    return item;
}

// The five attached items use the seed block seed*5 through seed*5 + 4. Mail 0 gets items 0–4 and
// mail 1 gets items 5–9, so mails with consecutive seeds never repeat an item seed. price starts
// at -1 and moves further negative.
TMail MakeMail(std::size_t seed) {
    TMail mail;
    mail.idx = I32(seed, 1);
    mail.from = "系统";
    mail.mailTo = Text("玩家", seed);
    mail.subject = Text("奖励 ", seed);
    mail.content = "恭喜获得活动奖励，请查收附件。";
    mail.hasAttachment = true;
    mail.item1 = MakeItem(seed * 5);
    mail.item2 = MakeItem(seed * 5 + 1);
    mail.item3 = MakeItem(seed * 5 + 2);
    mail.item4 = MakeItem(seed * 5 + 3);
    mail.item5 = MakeItem(seed * 5 + 4);
    mail.gold = I32(seed, 10000);
    mail.gameGold = I32(seed, 100);
    mail.gameGift = I32(seed, 10);
    mail.price = I32(seed, -1);
    mail.currencyType = 2;
    mail.mailData = 45200.125 + static_cast<double>(seed);
    mail.state = 1;
    return mail;
}

// Guild ids start at 10,000,000,001, which needs more than 32 bits. The server round-trip test
// reads that exact value back for guild 0.
TGuildData MakeGuild(std::size_t seed) {
    TGuildData guild;
    guild.guildId = 10'000'000'001 + static_cast<std::int64_t>(seed);
    guild.serverId = 7;
    guild.name = Text("行会", seed);
    guild.buildPoint = I32(seed, 100);
    guild.aurae = I32(seed, 200);
    guild.stability = I32(seed, 300);
    guild.flourishing = I32(seed, 400);
    guild.maxMemeber = 200;
    guild.IsOpenGuildFountain = true;
    guild.guildFountain = I32(seed, -3);
    guild.defVar = "a=1;b=2";
    guild.guildText = "欢迎加入本行会，每晚八点集合。";
    return guild;
}

// Sets wide values on purpose: exp -1, status 2^31, exp68 the 32-bit maximum and winExp the 64-bit
// maximum. The four item containers are seeded from 0, 1000, 2000 and 3000, and the three relation
// lists from 0, 100 and 200. Each byte array uses its own length and start value; statusTimeArr
// starts with a zero byte.
THumRecord MakeCharacter(const TCharacterSize& size) {
    THumRecord r;
    r.serverId = 7;
    r.account = "account_07";
    r.chrName = "战士小明";
    r.curMap = "3";
    r.curX = 330;
    r.curY = 330;
    r.homeMap = "0";
    r.homeX = 289;
    r.homeY = 618;
    r.dir = 4;
    r.hair = 2;
    r.sex = 1;
    r.job = 2;
    r.header = 3;
    r.nation = 1;
    r.gold = 2'000'000'000;
    r.memberType = 1;
    r.memberLevel = 5;
    r.level = 85;
    r.exp = -1;
    r.maxExp = 9'000'000'000'000;
    r.ability = Bytes(40, 1);
    r.statusTimeArr = Bytes(24, 0);
    r.dearName = "小红";
    r.masterName = "师父";
    r.isMaster = true;
    r.creditPoint = 10;
    r.divorce = 1;
    r.marryCount = 2;
    r.storagePwd = "123456";
    r.reLevel = 3;
    r.bonusAbil = Bytes(20, 9);
    r.bonusPoint = 15;
    r.gameGold = 5000;
    r.gameDiamond = 600;
    r.gameGird = 70;
    r.gamePoint = 80;
    r.gameGlory = 90;
    r.paymentPoint = 1000;
    r.pkPoint = -100;
    r.allowGroup = 1;
    r.AttatckMode = 2;
    r.incHealth = 11;
    r.incSpell = 12;
    r.incHealing = 13;
    r.fightZoneDieCount = 14;
    r.locklogon = true;
    r.contribution = 500;
    r.hungerStatus = 3;
    r.allowGuildRecall = true;
    r.groupRecallTime = 60;
    r.bodyLuck = 1.5;
    r.allowGroupReCall = true;
    r.allowDeal = true;
    r.allowGuild = true;
    r.allowRealive = true;
    r.showFashion = true;
    r.expRate = 150;
    r.expTime = 3600;
    r.lastOutStatus = 1;
    r.masterCount = 2;
    r.status = kHighUInt32;
    r.unknow.DrinkWineQuality = 1;
    r.unknow.DrinkWineAlcohol = 2;
    r.unknow.MagBubbleDefenceLevel = 3;
    r.unknow.IsTrainingNG = true;
    r.unknow.NGLevel = 4;
    r.unknow.MakeWineItmeType = 5;
    r.unknow.MakeWineType = 6;
    r.unknow.MakeWineQuality = 7;
    r.unknow.MakeWineAlcohol = -8;
    r.questflag = Bytes(64, 3);
    r.humItems = MakeItemList(size.itemsPerContainer, 0);
    r.bagItems = MakeItemList(size.itemsPerContainer, 1000);
    r.storageItems = MakeItemList(size.itemsPerContainer, 2000);
    r.humTitles = Bytes(8, 5);
    r.winExp = 0xFFFFFFFFFFFFFFFFull;
    r.usesItemTick = 123456789012ull;
    r.nReserved = 1;
    r.nReserved1 = 2;
    r.nReserved2 = 3;
    r.nReserved3 = 4;
    r.n_Reserved = 5;
    r.n_Reserved1 = 6;
    r.n_Reserved2 = 7;
    r.n_Reserved3 = 8;
    r.boReserved = true;
    r.boReserved1 = true;
    r.boReserved2 = true;
    r.boReserved3 = true;
    r.m_GiveDate = 20240101;
    r.exp68 = 0xFFFFFFFFu;
    r.maxExp68 = 4000;
    r.expSkill69 = 69;
    r.humPulses = Bytes(16, 7);
    r.batterMagicOrder.orderList = {3, -1, 1000};
    r.humVarData = Bytes(32, 2);
    r.nTotalAbil = 900;
    r.nMinPrimaryAbil = 100;
    r.nMaxPrimaryAbil = 300;
    r.binData1.nFunctionState = 1;
    r.binData1.nPaoDianPoint = 2;
    for (std::size_t i = 0; i < size.skills; ++i) {
        r.humMagics.MagicList.Add(MakeMagic(i));
    }
    r.boDeleted = true;
    r.boSelected = true;
    r.nSelectID = 1;
    r.dCreateDate = 45000.5;
    r.dUpdateDate = 45300.25;
    r.bagSpace = 46;
    r.storageSpace = 48;
    r.bigStorageSpace = 240;
    r.defValue = "v1=10;v2=中";
    r.bigStorageItems = MakeItemList(size.itemsPerContainer, 3000);
    FillRelations(r.relation.friendList, size.relationsPerList, 0);
    FillRelations(r.relation.blackList, size.relationsPerList, 100);
    FillRelations(r.relation.enemyList, size.relationsPerList, 200);
    r.stallData = MakeStall(size.stallItems, 4000);
    for (std::size_t i = 0; i < size.mails; ++i) {
        r.mail.mailsList.Add(MakeMail(i));
    }
    r.mail.unread = 1;
    r.playerId = 1'234'567'890'123ull;
    r.offlineEvent = "event:登录";
    r.eventId = 9;
    return r;
}

// itemNumber sits just above 2^63. Store items use seeds 500 + i and global mails use seeds 100 +
// i. Each container holds two items seeded 700 + 10*i and the next seed, so container 1 gets items
// 710 and 711.
TServerData MakeServer(const TServerSize& size) {
    TServerData s;
    s.serverName = "一区 龙城";
    s.serverId = 7;
    s.openTime = 45000.375;
    s.mergeTime = 45400.5;
    for (std::size_t i = 0; i < size.guilds; ++i) {
        s.guilds.guildsList.Add(MakeGuild(i));
    }
    s.globalA = "A1=1";
    s.globalG = "G1=全局";
    for (std::size_t i = 0; i < size.stores; ++i) {
        TServerStoreItemList& store = s.itemStore.itemsList.Add();
        store.name = Text("商店", i);
        store.items.item = MakeItem(500 + i);
        store.items.eventType = "购买";
        store.items.param = Text("p=", i);
        store.items.addDate = 45300.5;
    }
    s.itemNumber = 0x8000000000000001ull;
    s.lottery = "彩票:1,2,3";
    s.version = 3;
    for (std::size_t i = 0; i < size.mails; ++i) {
        s.GlobalMail.mailsList.Add(MakeMail(100 + i));
    }
    s.GlobalMail.unread = 2;
    s.defVar = "server=1";
    for (std::size_t i = 0; i < size.containers; ++i) {
        TGlobalItemContainer& container = s.globalItems.List.Add();
        container.name = Text("容器", i);
        FillItemList(container.itemsList, 2, 700 + 10 * i);
    }
    return s;
}

}  // namespace olvek::records::samples
