// The exact bytes each record writes.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "HexBytes.h"
#include "RecordSamples.h"
#include "records/DBSave.h"
#include "records/ProtoBufError.h"

namespace olvek::records {
namespace {

using test::Hex;
using test::Loaded;

// A fresh character writes a tag and 00 for each of its byte arrays and
// nested messages (fields 22, 23, 33, 64-69, 89, 91, 92, 96, 97, 108-111).
constexpr const char* kFreshCharacter =
    "B2 01 00 BA 01 00 8A 02 00 82 04 00 8A 04 00 92 04 00 9A 04 00 A2 04 00 AA 04 00 CA 05 00 "
    "DA 05 00 E2 05 00 82 06 00 8A 06 00 E2 06 00 EA 06 00 F2 06 00 FA 06 00";

// A record of one class, filled one way: its bytes, and the bytes of a fresh
// record of the class that loaded them.
struct TSaved {
    std::function<TBytes()> save;
    std::function<TBytes(const TBytes&)> saveLoaded;
};

template <class Message>
TSaved Saved(std::function<void(Message&)> fill = [](Message&) {}) {
    return {[fill] {
                Message message;
                fill(message);
                return message.SaveToBytes();
            },
            [](const TBytes& bytes) { return Loaded<Message>(bytes).SaveToBytes(); }};
}

struct TSaveCase {
    const char* name;
    TSaved saved;
    std::string hex;
};

class SaveBytesTest : public ::testing::TestWithParam<TSaveCase> {};

// The bytes also load back: a fresh record that loaded them writes them
// again, so every value (the wide ones too) is read as it was written.
TEST_P(SaveBytesTest, WritesExactBytesThatLoadBack) {
    const TBytes bytes = GetParam().saved.save();
    EXPECT_EQ(Hex(bytes), GetParam().hex);
    EXPECT_EQ(Hex(GetParam().saved.saveLoaded(bytes)), GetParam().hex) << "loaded back";
}

INSTANTIATE_TEST_SUITE_P(
    Records, SaveBytesTest,
    ::testing::Values(
        TSaveCase{"FreshItem", Saved<TDBUserItem>(), "4A 00"},
        TSaveCase{"ItemMakeIndexOne", Saved<TDBUserItem>([](auto& m) { m.makeIndex = 1; }),
                  "08 01 4A 00"},
        TSaveCase{"EmptyItemList", Saved<TDBUserItemList>(), ""},
        TSaveCase{"TwoFreshItems", Saved<TDBUserItemList>([](auto& m) {
                      m.itemsList.Add();
                      m.itemsList.Add();
                  }),
                  "0A 02 4A 00 0A 02 4A 00"},
        // The item's own field order: numbers, then texts, then packed lists 33-35.
        TSaveCase{
            "ItemFieldOrder", Saved<TDBUserItem>([](auto& m) {
                m.makeIndex = 1;
                m.addLValueList = {7};
                m.AddProperty.upgrade = 9;
                m.addPointList.Add().attrType = 10;
                m.addHoleList = {12};
                m.soulExp = 13;
                m.fromDateTime = 30;
                m.DropEff = 32;
                m.pos = 37;
                m.caption1 = "a";
                m.desc = "d";
                m.name = "n";
                m.OutWaysList = {33};
                m.OutWays2List = {34};
                m.customValueList = {35};
            }),
            "08 01 3A 01 07 4A 02 08 09 52 02 08 0A 62 01 0C 68 0D F0 01 1E 80 02 20 A8 02 25 "
            "C2 01 01 61 FA 01 01 64 B2 02 01 6E 8A 02 01 21 92 02 01 22 9A 02 01 23"},
        TSaveCase{"ItemOutWays2ListSixByteVarint",
                  Saved<TDBUserItem>([](auto& m) { m.OutWays2List = {std::uint64_t{1} << 40}; }),
                  "4A 00 92 02 06 80 80 80 80 80 20"},
        TSaveCase{"UInt32Max", Saved<TActorAttr>([](auto& m) { m.attrType = 4'294'967'295u; }),
                  "08 FF FF FF FF FF FF FF FF FF 01"},
        TSaveCase{"UInt32FromTwoPow31TakesTenBytes",
                  Saved<TActorAttr>([](auto& m) { m.attrValue = 0x80000000u; }),
                  "10 80 80 80 80 F8 FF FF FF FF 01"},
        TSaveCase{"UInt32BelowTwoPow31TakesFiveBytes",
                  Saved<TActorAttr>([](auto& m) { m.index = 0x7FFFFFFFu; }), "18 FF FF FF FF 07"},
        TSaveCase{"NegativeInt32TakesTenBytes",
                  Saved<TBinData>([](auto& m) { m.nFunctionState = -1; }),
                  "08 FF FF FF FF FF FF FF FF FF 01"},
        TSaveCase{"BoolTrue", Saved<TNGData>([](auto& m) { m.IsTrainingNG = true; }), "20 01"},
        TSaveCase{"NegativeZeroNotWritten", Saved<TRelation>([](auto& m) { m.addTime = -0.0; }),
                  ""},
        TSaveCase{"NaNWritten", Saved<TRelation>([](auto& m) {
                      m.addTime = std::numeric_limits<double>::quiet_NaN();
                  }),
                  "19 00 00 00 00 00 00 F8 7F"},
        TSaveCase{"DoubleLittleEndian", Saved<TRelation>([](auto& m) { m.addTime = 1.5; }),
                  "19 00 00 00 00 00 00 F8 3F"},
        TSaveCase{"PackedInt32SignExtended", Saved<TBatterMagicData>([](auto& m) {
                      m.orderList = {-1, 1};
                  }),
                  "0A 0B FF FF FF FF FF FF FF FF FF 01 01"},
        TSaveCase{"FreshCharacter", Saved<THumRecord>(), kFreshCharacter},
        TSaveCase{"CharacterExpMinusOne", Saved<THumRecord>([](auto& m) { m.exp = -1; }),
                  std::string("A0 01 FF FF FF FF FF FF FF FF FF 01 ") + kFreshCharacter},
        TSaveCase{"FreshStallSellItem", Saved<TDBStallSellItem>(), "0A 02 4A 00"},
        TSaveCase{"StallLogsKeepEmptyEntries", Saved<TDBStallData>([](auto& m) {
                      m.logsList = {"", "a", ""};
                  }),
                  "4A 00 4A 01 61 4A 00"},
        TSaveCase{"FreshMail", Saved<TMail>(),
                  "3A 02 4A 00 42 02 4A 00 4A 02 4A 00 52 02 4A 00 5A 02 4A 00"},
        TSaveCase{"FreshServer", Saved<TServerData>(), "2A 00 42 00 AA 01 00 BA 01 00"},
        TSaveCase{"FreshServerStoreItemList", Saved<TServerStoreItemList>(), "12 04 0A 02 4A 00"},
        TSaveCase{"EmptyItemStore", Saved<TServerItemStoreData>(), ""},
        TSaveCase{"EmptyGuilds", Saved<TServerGuilds>(), ""},
        TSaveCase{"EmptyGlobalItems", Saved<TGlobalItemList>(), ""},
        TSaveCase{"GuildIdAboveThirtyTwoBits",
                  Saved<TGuildData>([](auto& m) { m.guildId = 10'000'000'001; }),
                  "08 81 C8 AF A0 25"},
        TSaveCase{"UTF8Text", Saved<TRelation>([](auto& m) { m.name = "好"; }), "0A 03 E5 A5 BD"}),
    [](const auto& info) { return info.param.name; });

// Save, load into a fresh record, save again: the same bytes. The sizes make
// nested payloads longer than 127 and 16,383 bytes (two- and three-byte lengths).
TEST(RoundTripTest, CharacterWithEveryFieldSet) {
    const THumRecord original = samples::MakeCharacter({.itemsPerContainer = 40});
    const TBytes bytes = original.SaveToBytes();
    const auto copy = Loaded<THumRecord>(bytes);
    EXPECT_EQ(Hex(copy.SaveToBytes()), Hex(bytes));

    EXPECT_EQ(copy.chrName, "战士小明");
    EXPECT_EQ(copy.exp, -1);
    EXPECT_EQ(copy.status, 0x80000000u);
    EXPECT_EQ(copy.exp68, 0xFFFFFFFFu);
    EXPECT_EQ(copy.winExp, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(copy.ability, original.ability);
    EXPECT_EQ(copy.bagItems.itemsList.Count(), 40u);
    EXPECT_EQ(copy.bagItems.itemsList[39].name, original.bagItems.itemsList[39].name);
    EXPECT_EQ(copy.mail.mailsList[1].item3.desc, original.mail.mailsList[1].item3.desc);
    EXPECT_EQ(copy.stallData.logsList, (std::vector<std::string>{"售出 1", "", "售出 2"}));
    EXPECT_EQ(copy.batterMagicOrder.orderList, (std::vector<std::int32_t>{3, -1, 1000}));
}

TEST(RoundTripTest, ServerWithEveryFieldSet) {
    const TServerData original = samples::MakeServer({.guilds = 300});
    const TBytes bytes = original.SaveToBytes();
    const auto copy = Loaded<TServerData>(bytes);
    EXPECT_EQ(Hex(copy.SaveToBytes()), Hex(bytes));

    EXPECT_EQ(copy.serverName, "一区 龙城");
    EXPECT_EQ(copy.guilds.guildsList.Count(), 300u);
    EXPECT_EQ(copy.guilds.guildsList[0].guildId, 10'000'000'001);
    EXPECT_EQ(copy.itemStore.itemsList[1].items.item.name,
              original.itemStore.itemsList[1].items.item.name);
    EXPECT_EQ(copy.globalItems.List[1].itemsList.Count(), 2u);
    EXPECT_EQ(copy.mergeTime, 45400.5);
}

// One writer collects several saves one after the other, whichever way each
// starts: an empty writer, one holding bytes, one that must grow meanwhile.
TEST(OutputTest, SavesAppendToTheCollectedBytes) {
    TDBUserItem item;
    item.makeIndex = 1;
    const THumRecord large = samples::MakeCharacter();
    const std::string itemHex = "08 01 4A 00";
    const std::string largeHex = Hex(large.SaveToBytes());

    TProtoBufOutput output;
    item.SaveToBuf(output);
    large.SaveToBuf(output);
    item.SaveToBuf(output);
    TDBUserItem().SaveToBuf(output);
    EXPECT_EQ(Hex(output.Bytes()), itemHex + " " + largeHex + " " + itemHex + " 4A 00");

    output.Clear();
    THumRecord().SaveToBuf(output);  // saves nothing but its empty nested fields
    item.SaveToBuf(output);
    EXPECT_EQ(Hex(output.Bytes()), std::string(kFreshCharacter) + " " + itemHex);

    output.Clear();
    TDBUserItemList().SaveToBuf(output);  // writes nothing
    TAbstractProtoBufClass::WriteNestedMessage(item, 300, output);
    large.bagItems.itemsList.SaveToBuf(output, 1);
    EXPECT_EQ(Hex(output.Bytes()), "E2 12 04 " + itemHex + " " + Hex(large.bagItems.SaveToBytes()));
}

// Saves to bytes share one buffer per thread: each hands out its own bytes
// only, also after a larger save and after a save that failed halfway.
TEST(OutputTest, EachSaveToBytesHandsOutOnlyItsOwnBytes) {
    TDBUserItem item;
    item.makeIndex = 1;
    const std::string itemHex = "08 01 4A 00";
    const TBytes largeBytes = samples::MakeCharacter().SaveToBytes();
    EXPECT_EQ(Hex(item.SaveToBytes()), itemHex);

    // The list writes its last element first; the first one then fails.
    TDBUserItemList list;
    list.itemsList.Add().AddFieldStates(1, fsRequired);
    list.itemsList.Add().makeIndex = 1;
    EXPECT_THROW(list.SaveToBytes(), EProtoBufError);
    EXPECT_EQ(Hex(item.SaveToBytes()), itemHex);
    EXPECT_EQ(samples::MakeCharacter().SaveToBytes(), largeBytes);
}

}  // namespace
}  // namespace olvek::records
