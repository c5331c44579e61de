#pragma once

// The character record and the messages nested in it (skills, stall,
// relations, mail), and the server record with its guilds, item store,
// global mail and global item containers.

#include <cstdint>
#include <string>
#include <vector>

#include "records/ItemProto.h"
#include "records/uAbstractProtoBufClasses.h"

namespace olvek::records {

// Date-time members (dCreateDate, regTime, openTime, ...) hold day counts
// since 30 December 1899; the fraction is the time of day.

class TNGData : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::int32_t DrinkWineQuality = 0;
    std::int32_t DrinkWineAlcohol = 0;
    std::int32_t MagBubbleDefenceLevel = 0;
    bool IsTrainingNG = false;
    std::int32_t NGLevel = 0;
    std::int32_t MakeWineItmeType = 0;
    std::int32_t MakeWineType = 0;
    std::int32_t MakeWineQuality = 0;
    std::int32_t MakeWineAlcohol = 0;
};

class TBatterMagicData : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::vector<std::int32_t> orderList;
};

class TBinData : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::int32_t nFunctionState = 0;
    std::int32_t nPaoDianPoint = 0;
};

// One skill.
class TDBMagic : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::uint32_t wMagIdx = 0;
    std::uint32_t btLevel = 0;
    std::uint32_t btStrengthen = 0;
    std::uint32_t btKey = 0;
    std::int32_t nTranPoint = 0;
    std::int32_t nLeftCdTime = 0;
};

class TDBMagics : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    TProtoBufClassList<TDBMagic> MagicList;
};

// An item offered in the stall; its item is always written.
class TDBStallSellItem : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    TDBUserItem item;
    double regTime = 0.0;
    std::int32_t goldPrice = 0;
    std::int32_t gameGoldPrice = 0;
    std::int32_t gamePointPrice = 0;
};

// A buy-back entry of the stall.
class TDBStallBuyBackItem : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::string itemName;
    std::int32_t count = 0;
    std::int32_t goldPrice = 0;
    std::int32_t gameGoldPrice = 0;
    std::int32_t gamePointPrice = 0;
    double regTime = 0.0;
};

// The character's stall. Every entry of logsList is written, empty ones too.
class TDBStallData : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::int32_t gold = 0;
    std::int32_t gamegold = 0;
    std::int32_t gamepoint = 0;
    std::string name;
    TProtoBufClassList<TDBStallSellItem> sellItemsList;
    TProtoBufClassList<TDBStallBuyBackItem> buyBackItemsList;
    std::int32_t state = 0;
    TProtoBufClassList<TDBUserItem> itemsList;
    std::vector<std::string> logsList;
};

// One entry of a relation list.
class TRelation : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::string name;
    std::uint64_t playerId = 0;
    double addTime = 0.0;
};

// The friend, black and enemy lists.
class TRelationData : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    TProtoBufClassList<TRelation> friendList;
    TProtoBufClassList<TRelation> blackList;
    TProtoBufClassList<TRelation> enemyList;
};

// One mail; its five attachment items are always written.
class TMail : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::int32_t idx = 0;
    std::string from;
    std::string mailTo;
    std::string subject;
    std::string content;
    bool hasAttachment = false;
    TDBUserItem item1;
    TDBUserItem item2;
    TDBUserItem item3;
    TDBUserItem item4;
    TDBUserItem item5;
    std::int32_t gold = 0;
    std::int32_t gameGold = 0;
    std::int32_t gameGift = 0;
    std::int32_t price = 0;
    std::int32_t currencyType = 0;
    double mailData = 0.0;
    std::int32_t state = 0;
};

// A mailbox: the character's mail, and the server's global mail.
class TMailData : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    TProtoBufClassList<TMail> mailsList;
    std::int32_t unread = 0;
};

// A character. Its nested messages and byte arrays are always written, so a
// fresh record saves to 54 bytes; the byte arrays are opaque to this system.
class THumRecord : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::int32_t serverId = 0;
    std::string account;
    std::string chrName;
    std::string curMap;
    std::uint32_t curX = 0;
    std::uint32_t curY = 0;
    std::string homeMap;
    std::uint32_t homeX = 0;
    std::uint32_t homeY = 0;
    std::uint32_t dir = 0;
    std::uint32_t hair = 0;
    std::uint32_t sex = 0;
    std::uint32_t job = 0;
    std::uint32_t header = 0;
    std::uint32_t nation = 0;
    std::int32_t gold = 0;
    std::uint32_t memberType = 0;
    std::uint32_t memberLevel = 0;
    std::int32_t level = 0;
    std::int64_t exp = 0;
    std::int64_t maxExp = 0;
    TBytes ability;
    TBytes statusTimeArr;
    std::string dearName;
    std::string masterName;
    bool isMaster = false;
    std::uint32_t creditPoint = 0;
    std::uint32_t divorce = 0;
    std::uint32_t marryCount = 0;
    std::string storagePwd;
    std::uint32_t reLevel = 0;
    TBytes bonusAbil;
    std::uint32_t bonusPoint = 0;
    std::int32_t gameGold = 0;
    std::int32_t gameDiamond = 0;
    std::int32_t gameGird = 0;
    std::int32_t gamePoint = 0;
    std::int32_t gameGlory = 0;
    std::int32_t paymentPoint = 0;
    std::int32_t pkPoint = 0;
    std::int32_t allowGroup = 0;
    std::uint32_t AttatckMode = 0;
    std::uint32_t incHealth = 0;
    std::uint32_t incSpell = 0;
    std::uint32_t incHealing = 0;
    std::uint32_t fightZoneDieCount = 0;
    bool locklogon = false;
    std::int32_t contribution = 0;
    std::int32_t hungerStatus = 0;
    bool allowGuildRecall = false;
    std::uint32_t groupRecallTime = 0;
    double bodyLuck = 0.0;
    bool allowGroupReCall = false;
    bool allowDeal = false;
    bool allowGuild = false;
    bool allowRealive = false;
    bool showFashion = false;
    std::int32_t expRate = 0;
    std::int32_t expTime = 0;
    std::uint32_t lastOutStatus = 0;
    std::uint32_t masterCount = 0;
    std::uint32_t status = 0;
    TNGData unknow;
    TBytes questflag;
    TDBUserItemList humItems;
    TDBUserItemList bagItems;
    TDBUserItemList storageItems;
    TBytes humTitles;
    std::uint64_t winExp = 0;
    std::uint64_t usesItemTick = 0;
    std::int32_t nReserved = 0;
    std::int32_t nReserved1 = 0;
    std::int32_t nReserved2 = 0;
    std::int32_t nReserved3 = 0;
    std::int32_t n_Reserved = 0;
    std::int32_t n_Reserved1 = 0;
    std::int32_t n_Reserved2 = 0;
    std::int32_t n_Reserved3 = 0;
    bool boReserved = false;
    bool boReserved1 = false;
    bool boReserved2 = false;
    bool boReserved3 = false;
    std::int32_t m_GiveDate = 0;
    std::uint32_t exp68 = 0;
    std::uint32_t maxExp68 = 0;
    std::int32_t expSkill69 = 0;
    TBytes humPulses;
    TBatterMagicData batterMagicOrder;
    TBytes humVarData;
    std::int32_t nTotalAbil = 0;
    std::int32_t nMinPrimaryAbil = 0;
    std::int32_t nMaxPrimaryAbil = 0;
    TBinData binData1;
    TDBMagics humMagics;
    bool boDeleted = false;
    bool boSelected = false;
    std::uint32_t nSelectID = 0;
    double dCreateDate = 0.0;
    double dUpdateDate = 0.0;
    std::int32_t bagSpace = 0;
    std::int32_t storageSpace = 0;
    std::int32_t bigStorageSpace = 0;
    std::string defValue;
    TDBUserItemList bigStorageItems;
    TRelationData relation;
    TDBStallData stallData;
    TMailData mail;
    std::uint64_t playerId = 0;
    std::string offlineEvent;
    std::int32_t eventId = 0;
};

// One guild (a row of the guild table).
class TGuildData : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::int64_t guildId = 0;
    std::int32_t serverId = 0;
    std::string name;
    std::int32_t buildPoint = 0;
    std::int32_t aurae = 0;
    std::int32_t stability = 0;
    std::int32_t flourishing = 0;
    std::int32_t maxMemeber = 0;
    bool IsOpenGuildFountain = false;
    std::int32_t guildFountain = 0;
    std::string defVar;
    std::string guildText;
};

// One entry of the server's custom item store; its item is always written.
class TServerStoreItem : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    TDBUserItem item;
    std::string eventType;
    std::string param;
    double addDate = 0.0;
};

// One named store. `items` is a single entry, not a list, and always written.
class TServerStoreItemList : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::string name;
    TServerStoreItem items;
};

// The server's custom item store (the itemStore column).
class TServerItemStoreData : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    TProtoBufClassList<TServerStoreItemList> itemsList;
};

class TServerGuilds : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    TProtoBufClassList<TGuildData> guildsList;
};

// One named container of items.
class TGlobalItemContainer : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::string name;
    TProtoBufClassList<TDBUserItem> itemsList;
};

class TGlobalItemList : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    TProtoBufClassList<TGlobalItemContainer> List;
};

// A server: its own values, guilds, item store, global mail and global item
// containers. The four nested messages are always written.
class TServerData : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::string serverName;
    std::int32_t serverId = 0;
    double openTime = 0.0;
    double mergeTime = 0.0;
    TServerGuilds guilds;
    std::string globalA;
    std::string globalG;
    TServerItemStoreData itemStore;
    std::uint64_t itemNumber = 0;
    std::string lottery;
    std::int32_t version = 0;
    TMailData GlobalMail;
    std::string defVar;
    TGlobalItemList globalItems;
};

}  // namespace olvek::records
