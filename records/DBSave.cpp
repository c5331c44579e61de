/*
 * Maps every record class of DBSave.h to a protobuf layout, and hands that layout out through the
 * class's Table() override. Each layout is a constexpr array of Field entries, taken from
 * ProtoBufTableWriter.h, with one entry per member: a pointer to the member, its field number, its
 * name as text and its wire kind. MessageTable then turns the array into a TMessageTable named
 * after the class. Entries of kind fkMessage or fkRepeatedMessage point at members whose classes
 * have their own tables, here or in ItemProto.cpp, so the tables link up under THumRecord and
 * TServerData. Every table is a compile-time constant with no mutable state.
 */
#include "records/DBSave.h"

#include "records/ProtoBufTableWriter.h"

namespace olvek::records {
namespace {

// Every table lists its fields in ascending number order, which is the
// order they are written in.

using N = TNGData;
// THumRecord holds this layout under the member unknow as field 64. The text name of each entry
// spells the member exactly as it is declared. IsTrainingNG is the one flag and uses fkBool, and
// the signed members use fkInt32.
constexpr std::array kNGDataFields{
    Field<&N::DrinkWineQuality>(1, "DrinkWineQuality", fkInt32),
    Field<&N::DrinkWineAlcohol>(2, "DrinkWineAlcohol", fkInt32),
    Field<&N::MagBubbleDefenceLevel>(3, "MagBubbleDefenceLevel", fkInt32),
    Field<&N::IsTrainingNG>(4, "IsTrainingNG", fkBool),
    Field<&N::NGLevel>(5, "NGLevel", fkInt32),
    Field<&N::MakeWineItmeType>(6, "MakeWineItmeType", fkInt32),
    Field<&N::MakeWineType>(7, "MakeWineType", fkInt32),
    Field<&N::MakeWineQuality>(8, "MakeWineQuality", fkInt32),
    Field<&N::MakeWineAlcohol>(9, "MakeWineAlcohol", fkInt32),
};
constexpr TMessageTable kNGDataTable = MessageTable<kNGDataFields>("TNGData");

using B = TBatterMagicData;
// orderList is packed: in protobuf's packed encoding all its values share one length-delimited
// field 1, instead of one field per value. THumRecord holds this message as batterMagicOrder,
// field 91.
constexpr std::array kBatterMagicDataFields{
    Field<&B::orderList>(1, "orderList", fkPackedInt32),
};
constexpr TMessageTable kBatterMagicDataTable =
    MessageTable<kBatterMagicDataFields>("TBatterMagicData");

using D = TBinData;
// THumRecord holds this message as binData1, field 96. Both members are int32, so both use
// fkInt32.
constexpr std::array kBinDataFields{
    Field<&D::nFunctionState>(1, "nFunctionState", fkInt32),
    Field<&D::nPaoDianPoint>(2, "nPaoDianPoint", fkInt32),
};
constexpr TMessageTable kBinDataTable = MessageTable<kBinDataFields>("TBinData");

using M = TDBMagic;
// The kinds follow the member types. The four uint32 members take fkUInt32, while nTranPoint and
// nLeftCdTime, being int32, take fkInt32. If a member's type changes, its kind here has to change
// with it.
constexpr std::array kMagicFields{
    Field<&M::wMagIdx>(1, "wMagIdx", fkUInt32),
    Field<&M::btLevel>(2, "btLevel", fkUInt32),
    Field<&M::btStrengthen>(3, "btStrengthen", fkUInt32),
    Field<&M::btKey>(4, "btKey", fkUInt32),
    Field<&M::nTranPoint>(5, "nTranPoint", fkInt32),
    Field<&M::nLeftCdTime>(6, "nLeftCdTime", fkInt32),
};
constexpr TMessageTable kMagicTable = MessageTable<kMagicFields>("TDBMagic");

using Ms = TDBMagics;
// The whole skill list is one table entry. fkRepeatedMessage writes MagicList's entries as
// repeated field 1, each a TDBMagic laid out by kMagicTable. THumRecord holds this list as
// humMagics, field 97.
constexpr std::array kMagicsFields{
    Field<&Ms::MagicList>(1, "MagicList", fkRepeatedMessage),
};
constexpr TMessageTable kMagicsTable = MessageTable<kMagicsFields>("TDBMagics");

using SS = TDBStallSellItem;
// item is a TDBUserItem, whose layout is kUserItemTable in ItemProto.cpp. regTime is declared
// double and so takes fkDouble, and the three prices are signed.
constexpr std::array kStallSellItemFields{
    Field<&SS::item>(1, "item", fkMessage),
    Field<&SS::regTime>(2, "regTime", fkDouble),
    Field<&SS::goldPrice>(3, "goldPrice", fkInt32),
    Field<&SS::gameGoldPrice>(4, "gameGoldPrice", fkInt32),
    Field<&SS::gamePointPrice>(5, "gamePointPrice", fkInt32),
};
constexpr TMessageTable kStallSellItemTable =
    MessageTable<kStallSellItemFields>("TDBStallSellItem");

using SB = TDBStallBuyBackItem;
// Field numbers belong to each message on its own. regTime is field 6 here but field 2 in
// TDBStallSellItem, and goldPrice is field 3 in both. Only the number, not the name or the
// position, identifies a field in protobuf's written bytes.
constexpr std::array kStallBuyBackItemFields{
    Field<&SB::itemName>(1, "itemName", fkString),
    Field<&SB::count>(2, "count", fkInt32),
    Field<&SB::goldPrice>(3, "goldPrice", fkInt32),
    Field<&SB::gameGoldPrice>(4, "gameGoldPrice", fkInt32),
    Field<&SB::gamePointPrice>(5, "gamePointPrice", fkInt32),
    Field<&SB::regTime>(6, "regTime", fkDouble),
};
constexpr TMessageTable kStallBuyBackItemTable =
    MessageTable<kStallBuyBackItemFields>("TDBStallBuyBackItem");

using SD = TDBStallData;
// The three repeated fields have three different shapes. sellItemsList and buyBackItemsList hold
// the two entry classes above, and itemsList holds plain TDBUserItem entries. logsList is
// fkRepeatedString, which writes one field 9 per string, since protobuf packs only numeric values.
// THumRecord holds this message as stallData, field 110.
constexpr std::array kStallDataFields{
    Field<&SD::gold>(1, "gold", fkInt32),
    Field<&SD::gamegold>(2, "gamegold", fkInt32),
    Field<&SD::gamepoint>(3, "gamepoint", fkInt32),
    Field<&SD::name>(4, "name", fkString),
    Field<&SD::sellItemsList>(5, "sellItemsList", fkRepeatedMessage),
    Field<&SD::buyBackItemsList>(6, "buyBackItemsList", fkRepeatedMessage),
    Field<&SD::state>(7, "state", fkInt32),
    Field<&SD::itemsList>(8, "itemsList", fkRepeatedMessage),
    Field<&SD::logsList>(9, "logsList", fkRepeatedString),
};
constexpr TMessageTable kStallDataTable = MessageTable<kStallDataFields>("TDBStallData");

using R = TRelation;
// playerId is uint64 and uses fkUInt64, and addTime is a double. The same entry class fills all
// three lists of TRelationData.
constexpr std::array kRelationFields{
    Field<&R::name>(1, "name", fkString),
    Field<&R::playerId>(2, "playerId", fkUInt64),
    Field<&R::addTime>(3, "addTime", fkDouble),
};
constexpr TMessageTable kRelationTable = MessageTable<kRelationFields>("TRelation");

using RD = TRelationData;
// All three lists hold TRelation entries. In the written bytes only the field number (1, 2 or 3)
// tells a friend from a blacked-out or enemy entry. THumRecord holds this message as relation,
// field 109.
constexpr std::array kRelationDataFields{
    Field<&RD::friendList>(1, "friendList", fkRepeatedMessage),
    Field<&RD::blackList>(2, "blackList", fkRepeatedMessage),
    Field<&RD::enemyList>(3, "enemyList", fkRepeatedMessage),
};
constexpr TMessageTable kRelationDataTable = MessageTable<kRelationDataFields>("TRelationData");

using ML = TMail;
// The attachments are five separate fkMessage fields, 7 to 11, not one repeated field, so the
// layout has room for exactly five. hasAttachment is a separate flag at field 6. mailData is a
// double, fkDouble, and the amounts and price are signed.
constexpr std::array kMailFields{
    Field<&ML::idx>(1, "idx", fkInt32),
    Field<&ML::from>(2, "from", fkString),
    Field<&ML::mailTo>(3, "mailTo", fkString),
    Field<&ML::subject>(4, "subject", fkString),
    Field<&ML::content>(5, "content", fkString),
    Field<&ML::hasAttachment>(6, "hasAttachment", fkBool),
    Field<&ML::item1>(7, "item1", fkMessage),
    Field<&ML::item2>(8, "item2", fkMessage),
    Field<&ML::item3>(9, "item3", fkMessage),
    Field<&ML::item4>(10, "item4", fkMessage),
    Field<&ML::item5>(11, "item5", fkMessage),
    Field<&ML::gold>(12, "gold", fkInt32),
    Field<&ML::gameGold>(13, "gameGold", fkInt32),
    Field<&ML::gameGift>(14, "gameGift", fkInt32),
    Field<&ML::price>(15, "price", fkInt32),
    Field<&ML::currencyType>(16, "currencyType", fkInt32),
    Field<&ML::mailData>(17, "mailData", fkDouble),
    Field<&ML::state>(18, "state", fkInt32),
};
constexpr TMessageTable kMailTable = MessageTable<kMailFields>("TMail");

using MD = TMailData;
// One layout serves two places: THumRecord.mail at field 111, and TServerData.GlobalMail at field
// 21. mailsList repeats TMail entries under field 1.
constexpr std::array kMailDataFields{
    Field<&MD::mailsList>(1, "mailsList", fkRepeatedMessage),
    Field<&MD::unread>(2, "unread", fkInt32),
};
constexpr TMessageTable kMailDataTable = MessageTable<kMailDataFields>("TMailData");

using H = THumRecord;
// No member here takes the numbers 32, 88, 90 or 103, so nothing is written under them. The 64-bit
// members exp and maxExp use fkInt64, while winExp, usesItemTick and playerId use fkUInt64. The
// TBytes members use fkBytes, and the item containers humItems, bagItems, storageItems and
// bigStorageItems are TDBUserItemList messages laid out in ItemProto.cpp.
constexpr std::array kHumRecordFields{
    Field<&H::serverId>(1, "serverId", fkInt32),
    Field<&H::account>(2, "account", fkString),
    Field<&H::chrName>(3, "chrName", fkString),
    Field<&H::curMap>(4, "curMap", fkString),
    Field<&H::curX>(5, "curX", fkUInt32),
    Field<&H::curY>(6, "curY", fkUInt32),
    Field<&H::homeMap>(7, "homeMap", fkString),
    Field<&H::homeX>(8, "homeX", fkUInt32),
    Field<&H::homeY>(9, "homeY", fkUInt32),
    Field<&H::dir>(10, "dir", fkUInt32),
    Field<&H::hair>(11, "hair", fkUInt32),
    Field<&H::sex>(12, "sex", fkUInt32),
    Field<&H::job>(13, "job", fkUInt32),
    Field<&H::header>(14, "header", fkUInt32),
    Field<&H::nation>(15, "nation", fkUInt32),
    Field<&H::gold>(16, "gold", fkInt32),
    Field<&H::memberType>(17, "memberType", fkUInt32),
    Field<&H::memberLevel>(18, "memberLevel", fkUInt32),
    Field<&H::level>(19, "level", fkInt32),
    Field<&H::exp>(20, "exp", fkInt64),
    Field<&H::maxExp>(21, "maxExp", fkInt64),
    Field<&H::ability>(22, "ability", fkBytes),
    Field<&H::statusTimeArr>(23, "statusTimeArr", fkBytes),
    Field<&H::dearName>(24, "dearName", fkString),
    Field<&H::masterName>(25, "masterName", fkString),
    Field<&H::isMaster>(26, "isMaster", fkBool),
    Field<&H::creditPoint>(27, "creditPoint", fkUInt32),
    Field<&H::divorce>(28, "divorce", fkUInt32),
    Field<&H::marryCount>(29, "marryCount", fkUInt32),
    Field<&H::storagePwd>(30, "storagePwd", fkString),
    Field<&H::reLevel>(31, "reLevel", fkUInt32),
    Field<&H::bonusAbil>(33, "bonusAbil", fkBytes),
    Field<&H::bonusPoint>(34, "bonusPoint", fkUInt32),
    Field<&H::gameGold>(35, "gameGold", fkInt32),
    Field<&H::gameDiamond>(36, "gameDiamond", fkInt32),
    Field<&H::gameGird>(37, "gameGird", fkInt32),
    Field<&H::gamePoint>(38, "gamePoint", fkInt32),
    Field<&H::gameGlory>(39, "gameGlory", fkInt32),
    Field<&H::paymentPoint>(40, "paymentPoint", fkInt32),
    Field<&H::pkPoint>(41, "pkPoint", fkInt32),
    Field<&H::allowGroup>(42, "allowGroup", fkInt32),
    Field<&H::AttatckMode>(43, "AttatckMode", fkUInt32),
    Field<&H::incHealth>(44, "incHealth", fkUInt32),
    Field<&H::incSpell>(45, "incSpell", fkUInt32),
    Field<&H::incHealing>(46, "incHealing", fkUInt32),
    Field<&H::fightZoneDieCount>(47, "fightZoneDieCount", fkUInt32),
    Field<&H::locklogon>(48, "locklogon", fkBool),
    Field<&H::contribution>(49, "contribution", fkInt32),
    Field<&H::hungerStatus>(50, "hungerStatus", fkInt32),
    Field<&H::allowGuildRecall>(51, "allowGuildRecall", fkBool),
    Field<&H::groupRecallTime>(52, "groupRecallTime", fkUInt32),
    Field<&H::bodyLuck>(53, "bodyLuck", fkDouble),
    Field<&H::allowGroupReCall>(54, "allowGroupReCall", fkBool),
    Field<&H::allowDeal>(55, "allowDeal", fkBool),
    Field<&H::allowGuild>(56, "allowGuild", fkBool),
    Field<&H::allowRealive>(57, "allowRealive", fkBool),
    Field<&H::showFashion>(58, "showFashion", fkBool),
    Field<&H::expRate>(59, "expRate", fkInt32),
    Field<&H::expTime>(60, "expTime", fkInt32),
    Field<&H::lastOutStatus>(61, "lastOutStatus", fkUInt32),
    Field<&H::masterCount>(62, "masterCount", fkUInt32),
    Field<&H::status>(63, "status", fkUInt32),
    Field<&H::unknow>(64, "unknow", fkMessage),
    Field<&H::questflag>(65, "questflag", fkBytes),
    Field<&H::humItems>(66, "humItems", fkMessage),
    Field<&H::bagItems>(67, "bagItems", fkMessage),
    Field<&H::storageItems>(68, "storageItems", fkMessage),
    Field<&H::humTitles>(69, "humTitles", fkBytes),
    Field<&H::winExp>(70, "winExp", fkUInt64),
    Field<&H::usesItemTick>(71, "usesItemTick", fkUInt64),
    Field<&H::nReserved>(72, "nReserved", fkInt32),
    Field<&H::nReserved1>(73, "nReserved1", fkInt32),
    Field<&H::nReserved2>(74, "nReserved2", fkInt32),
    Field<&H::nReserved3>(75, "nReserved3", fkInt32),
    Field<&H::n_Reserved>(76, "n_Reserved", fkInt32),
    Field<&H::n_Reserved1>(77, "n_Reserved1", fkInt32),
    Field<&H::n_Reserved2>(78, "n_Reserved2", fkInt32),
    Field<&H::n_Reserved3>(79, "n_Reserved3", fkInt32),
    Field<&H::boReserved>(80, "boReserved", fkBool),
    Field<&H::boReserved1>(81, "boReserved1", fkBool),
    Field<&H::boReserved2>(82, "boReserved2", fkBool),
    Field<&H::boReserved3>(83, "boReserved3", fkBool),
    Field<&H::m_GiveDate>(84, "m_GiveDate", fkInt32),
    Field<&H::exp68>(85, "exp68", fkUInt32),
    Field<&H::maxExp68>(86, "maxExp68", fkUInt32),
    Field<&H::expSkill69>(87, "expSkill69", fkInt32),
    Field<&H::humPulses>(89, "humPulses", fkBytes),
    Field<&H::batterMagicOrder>(91, "batterMagicOrder", fkMessage),
    Field<&H::humVarData>(92, "humVarData", fkBytes),
    Field<&H::nTotalAbil>(93, "nTotalAbil", fkInt32),
    Field<&H::nMinPrimaryAbil>(94, "nMinPrimaryAbil", fkInt32),
    Field<&H::nMaxPrimaryAbil>(95, "nMaxPrimaryAbil", fkInt32),
    Field<&H::binData1>(96, "binData1", fkMessage),
    Field<&H::humMagics>(97, "humMagics", fkMessage),
    Field<&H::boDeleted>(98, "boDeleted", fkBool),
    Field<&H::boSelected>(99, "boSelected", fkBool),
    Field<&H::nSelectID>(100, "nSelectID", fkUInt32),
    Field<&H::dCreateDate>(101, "dCreateDate", fkDouble),
    Field<&H::dUpdateDate>(102, "dUpdateDate", fkDouble),
    Field<&H::bagSpace>(104, "bagSpace", fkInt32),
    Field<&H::storageSpace>(105, "storageSpace", fkInt32),
    Field<&H::bigStorageSpace>(106, "bigStorageSpace", fkInt32),
    Field<&H::defValue>(107, "defValue", fkString),
    Field<&H::bigStorageItems>(108, "bigStorageItems", fkMessage),
    Field<&H::relation>(109, "relation", fkMessage),
    Field<&H::stallData>(110, "stallData", fkMessage),
    Field<&H::mail>(111, "mail", fkMessage),
    Field<&H::playerId>(112, "playerId", fkUInt64),
    Field<&H::offlineEvent>(113, "offlineEvent", fkString),
    Field<&H::eventId>(114, "eventId", fkInt32),
};
constexpr TMessageTable kHumRecordTable = MessageTable<kHumRecordFields>("THumRecord");

using G = TGuildData;
// guildId is the only 64-bit member, fkInt64, and the other numbers are signed fkInt32, apart from
// the flag IsOpenGuildFountain. TServerGuilds holds these entries as the repeated field
// guildsList.
constexpr std::array kGuildDataFields{
    Field<&G::guildId>(1, "guildId", fkInt64),
    Field<&G::serverId>(2, "serverId", fkInt32),
    Field<&G::name>(3, "name", fkString),
    Field<&G::buildPoint>(4, "buildPoint", fkInt32),
    Field<&G::aurae>(5, "aurae", fkInt32),
    Field<&G::stability>(6, "stability", fkInt32),
    Field<&G::flourishing>(7, "flourishing", fkInt32),
    Field<&G::maxMemeber>(8, "maxMemeber", fkInt32),
    Field<&G::IsOpenGuildFountain>(9, "IsOpenGuildFountain", fkBool),
    Field<&G::guildFountain>(10, "guildFountain", fkInt32),
    Field<&G::defVar>(11, "defVar", fkString),
    Field<&G::guildText>(12, "guildText", fkString),
};
constexpr TMessageTable kGuildDataTable = MessageTable<kGuildDataFields>("TGuildData");

using SI = TServerStoreItem;
// item is a nested TDBUserItem laid out by kUserItemTable. eventType and param are texts, and
// addDate is a double.
constexpr std::array kServerStoreItemFields{
    Field<&SI::item>(1, "item", fkMessage),
    Field<&SI::eventType>(2, "eventType", fkString),
    Field<&SI::param>(3, "param", fkString),
    Field<&SI::addDate>(4, "addDate", fkDouble),
};
constexpr TMessageTable kServerStoreItemTable =
    MessageTable<kServerStoreItemFields>("TServerStoreItem");

using SL = TServerStoreItemList;
// items uses fkMessage, to match its single TServerStoreItem member. Holding several entries under
// one name would need both the member type and this kind changed to the repeated form.
constexpr std::array kServerStoreItemListFields{
    Field<&SL::name>(1, "name", fkString),
    Field<&SL::items>(2, "items", fkMessage),
};
constexpr TMessageTable kServerStoreItemListTable =
    MessageTable<kServerStoreItemListFields>("TServerStoreItemList");

using SSD = TServerItemStoreData;
// A list of named stores, each a TServerStoreItemList. TServerData holds this message as
// itemStore, field 8.
constexpr std::array kServerItemStoreDataFields{
    Field<&SSD::itemsList>(1, "itemsList", fkRepeatedMessage),
};
constexpr TMessageTable kServerItemStoreDataTable =
    MessageTable<kServerItemStoreDataFields>("TServerItemStoreData");

using SG = TServerGuilds;
// TServerData holds the guild list as guilds, field 5, and each entry is laid out by
// kGuildDataTable.
constexpr std::array kServerGuildsFields{
    Field<&SG::guildsList>(1, "guildsList", fkRepeatedMessage),
};
constexpr TMessageTable kServerGuildsTable = MessageTable<kServerGuildsFields>("TServerGuilds");

using GC = TGlobalItemContainer;
// A name and its items, each item a TDBUserItem under repeated field 2.
constexpr std::array kGlobalItemContainerFields{
    Field<&GC::name>(1, "name", fkString),
    Field<&GC::itemsList>(2, "itemsList", fkRepeatedMessage),
};
constexpr TMessageTable kGlobalItemContainerTable =
    MessageTable<kGlobalItemContainerFields>("TGlobalItemContainer");

using GL = TGlobalItemList;
// The outer level of the global items. List repeats TGlobalItemContainer entries, and TServerData
// holds this message as globalItems, field 23.
constexpr std::array kGlobalItemListFields{
    Field<&GL::List>(1, "List", fkRepeatedMessage),
};
constexpr TMessageTable kGlobalItemListTable =
    MessageTable<kGlobalItemListFields>("TGlobalItemList");

using SV = TServerData;
// No member here takes the numbers 9 or 12 to 19, so after lottery (11) the next entry is version
// (20). itemNumber is uint64 and uses fkUInt64, and openTime and mergeTime are doubles.
constexpr std::array kServerDataFields{
    Field<&SV::serverName>(1, "serverName", fkString),
    Field<&SV::serverId>(2, "serverId", fkInt32),
    Field<&SV::openTime>(3, "openTime", fkDouble),
    Field<&SV::mergeTime>(4, "mergeTime", fkDouble),
    Field<&SV::guilds>(5, "guilds", fkMessage),
    Field<&SV::globalA>(6, "globalA", fkString),
    Field<&SV::globalG>(7, "globalG", fkString),
    Field<&SV::itemStore>(8, "itemStore", fkMessage),
    Field<&SV::itemNumber>(10, "itemNumber", fkUInt64),
    Field<&SV::lottery>(11, "lottery", fkString),
    Field<&SV::version>(20, "version", fkInt32),
    Field<&SV::GlobalMail>(21, "GlobalMail", fkMessage),
    Field<&SV::defVar>(22, "defVar", fkString),
    Field<&SV::globalItems>(23, "globalItems", fkMessage),
};
constexpr TMessageTable kServerDataTable = MessageTable<kServerDataFields>("TServerData");
}  // namespace

// Each Table() override returns a reference to a constexpr table at namespace scope. The result is
// therefore the same object for every instance, it lasts the whole program, and it ignores the
// object's state. The override is the one link between a class and its layout.
const TMessageTable& TNGData::Table() const {
    return kNGDataTable;
}
const TMessageTable& TBatterMagicData::Table() const {
    return kBatterMagicDataTable;
}
const TMessageTable& TBinData::Table() const {
    return kBinDataTable;
}
const TMessageTable& TDBMagic::Table() const {
    return kMagicTable;
}
const TMessageTable& TDBMagics::Table() const {
    return kMagicsTable;
}
const TMessageTable& TDBStallSellItem::Table() const {
    return kStallSellItemTable;
}
const TMessageTable& TDBStallBuyBackItem::Table() const {
    return kStallBuyBackItemTable;
}
const TMessageTable& TDBStallData::Table() const {
    return kStallDataTable;
}
const TMessageTable& TRelation::Table() const {
    return kRelationTable;
}
const TMessageTable& TRelationData::Table() const {
    return kRelationDataTable;
}
const TMessageTable& TMail::Table() const {
    return kMailTable;
}
const TMessageTable& TMailData::Table() const {
    return kMailDataTable;
}
// THumRecord's table is the largest of this file, and every nested message of the character record
// takes its layout from one of the other tables here or in ItemProto.cpp.
const TMessageTable& THumRecord::Table() const {
    return kHumRecordTable;
}
const TMessageTable& TGuildData::Table() const {
    return kGuildDataTable;
}
const TMessageTable& TServerStoreItem::Table() const {
    return kServerStoreItemTable;
}
const TMessageTable& TServerStoreItemList::Table() const {
    return kServerStoreItemListTable;
}
const TMessageTable& TServerItemStoreData::Table() const {
    return kServerItemStoreDataTable;
}
const TMessageTable& TServerGuilds::Table() const {
    return kServerGuildsTable;
}
const TMessageTable& TGlobalItemContainer::Table() const {
    return kGlobalItemContainerTable;
}
const TMessageTable& TGlobalItemList::Table() const {
    return kGlobalItemListTable;
}
// No table in this file nests a TServerData, so like THumRecord it stands at the top of its own
// set of nested layouts.
const TMessageTable& TServerData::Table() const {
    return kServerDataTable;
}

}  // namespace olvek::records
