// How loading merges input into a record.

#include <gtest/gtest.h>

#include <array>
#include <ios>
#include <sstream>
#include <streambuf>
#include <string>

#include "HexBytes.h"
#include "RecordSamples.h"
#include "records/DBSave.h"
#include "records/ProtoBufError.h"

namespace olvek::records {
namespace {

using test::FromHex;
using test::Hex;
using test::Load;
using test::Loaded;

TEST(LoadMergeTest, FieldsMergeIntoTheExistingRecord) {
    TActorAttr attr;
    attr.index = 9;
    Load(attr, FromHex("08 05 10 01 10 02"));
    EXPECT_EQ(attr.attrType, 5u);
    EXPECT_EQ(attr.attrValue, 2u) << "a field that occurs twice ends with the last value";
    EXPECT_EQ(attr.index, 9u) << "a field the input does not carry keeps its value";
}

TEST(LoadMergeTest, NestedMessageLoadsIntoTheExistingObject) {
    const auto item = Loaded<TDBUserItem>(FromHex("4A 02 08 01 4A 02 10 02"));
    EXPECT_EQ(item.AddProperty.upgrade, 1u);
    EXPECT_EQ(item.AddProperty.maxUpgrade, 2u);
}

TEST(LoadMergeTest, ByteArrayIsReplaced) {
    THumRecord record;
    record.ability = {1, 2, 3};
    Load(record, FromHex("B2 01 01 09"));
    EXPECT_EQ(record.ability, TBytes{9});
}

TEST(LoadMergeTest, ZeroLengthTextAndBytesAreEmpty) {
    THumRecord record;
    record.account = "old";
    record.ability = {1};
    Load(record, FromHex("12 00 B2 01 00"));
    EXPECT_EQ(record.account, "");
    EXPECT_TRUE(record.ability.empty());
}

TEST(LoadMergeTest, ZeroTagEndsTheLoad) {
    const auto attr = Loaded<TActorAttr>(FromHex("08 01 00 10 02"));
    EXPECT_EQ(attr.attrType, 1u);
    EXPECT_EQ(attr.attrValue, 0u);
}

TEST(LoadMergeTest, EmptyInputLeavesTheRecordUnchanged) {
    THumRecord record = samples::MakeCharacter();
    const TBytes before = record.SaveToBytes();
    Load(record, {});
    EXPECT_EQ(Hex(record.SaveToBytes()), Hex(before));
}

TEST(LoadMergeTest, LoadingTheSameBytesTwiceDoublesEveryList) {
    const TBytes bytes = samples::MakeCharacter().SaveToBytes();
    const auto once = Loaded<THumRecord>(bytes);
    THumRecord twice;
    Load(twice, bytes);
    Load(twice, bytes);
    EXPECT_EQ(twice.bagItems.itemsList.Count(), 2 * once.bagItems.itemsList.Count());
    EXPECT_EQ(twice.mail.mailsList.Count(), 2 * once.mail.mailsList.Count());
    EXPECT_EQ(twice.stallData.logsList.size(), 2 * once.stallData.logsList.size());
    // orderList sits in a nested message, which merges: its list is doubled too.
    EXPECT_EQ(twice.batterMagicOrder.orderList.size(), 2 * once.batterMagicOrder.orderList.size());
    EXPECT_EQ(twice.chrName, once.chrName);
}

// Elements of one list that arrive in several runs, split by other fields,
// are all appended in input order after the elements already there.
TEST(LoadMergeTest, ListElementsSplitByOtherFieldsAppendInOrder) {
    TDBUserItem item;
    item.addPointList.Add().attrType = 1;
    // addPointList {2}, {3}; configId 9; addPointList {4}; configId 10; {5}.
    Load(item, FromHex("52 02 08 02 52 02 08 03 10 09 52 02 08 04 10 0A 52 02 08 05"));
    std::vector<std::uint32_t> types;
    for (const TActorAttr& attr : item.addPointList) {
        types.push_back(attr.attrType);
    }
    EXPECT_EQ(types, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(item.configId, 10u);
}

// Varints of every length, at the very end of the input and with more input
// behind them: both ways the reader takes a varint give the same value.
TEST(VarintTest, EveryLengthReadsTheSameAtTheEndAndInside) {
    for (std::size_t length = 1; length <= 10; ++length) {
        // The highest value of the length, and one with mixed bits.
        const std::uint64_t highest =
            length == 10 ? ~std::uint64_t{0} : (std::uint64_t{1} << (7 * length)) - 1;
        for (const std::uint64_t value : {highest, highest & 0x5A3C96E1F0781E2Du}) {
            TBytes bytes{0x08};  // makeIndex
            std::uint64_t rest = value;
            for (std::size_t i = 1; i < length; ++i, rest >>= 7) {
                bytes.push_back(static_cast<std::uint8_t>(rest | 0x80));
            }
            bytes.push_back(static_cast<std::uint8_t>(rest));
            SCOPED_TRACE(Hex(bytes));
            EXPECT_EQ(Loaded<TDBUserItem>(bytes).makeIndex, value);
            bytes.insert(bytes.end(), {0x10, 0x05});  // configId 5
            const auto item = Loaded<TDBUserItem>(bytes);
            EXPECT_EQ(item.makeIndex, value);
            EXPECT_EQ(item.configId, 5u);
        }
    }
    // Bits beyond 64 in the tenth byte are dropped.
    EXPECT_EQ(Loaded<TDBUserItem>(FromHex("08 FF FF FF FF FF FF FF FF FF 7F 10 05")).makeIndex,
              ~std::uint64_t{0});
}

TEST(LoadMergeTest, PackedListTakesPackedAndSingleValues) {
    // Field 12 packed {1, 2}, then as a single varint 3.
    const auto item = Loaded<TDBUserItem>(FromHex("62 02 01 02 60 03"));
    EXPECT_EQ(item.addHoleList, (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(LoadMergeTest, UnknownFieldsAreSkippedAndDropped) {
    // Character fields 32 (varint), 88 (fixed64), 90 (payload) and 103
    // (fixed32), then serverId = 7.
    const auto record = Loaded<THumRecord>(
        FromHex("80 02 05 C1 05 01 02 03 04 05 06 07 08 D2 05 02 AA BB BD 06 01 02 03 04 08 07"));
    EXPECT_EQ(record.serverId, 7);
    THumRecord expected;
    expected.serverId = 7;
    EXPECT_EQ(Hex(record.SaveToBytes()), Hex(expected.SaveToBytes()));

    // Item field 36, then name "x".
    EXPECT_EQ(Loaded<TDBUserItem>(FromHex("A2 02 01 00 B2 02 01 78")).name, "x");
}

// A repeated-message field without wire type 2 is not an element; it is
// skipped like a field the record does not know.
TEST(LoadMergeTest, ListFieldWithoutPayloadWireTypeIsSkipped) {
    const auto list = Loaded<TDBUserItemList>(FromHex("08 05 0D 01 02 03 04 0A 02 4A 00"));
    EXPECT_EQ(list.itemsList.Count(), 1u);
    EXPECT_THROW(Loaded<TDBUserItemList>(FromHex("0B")), EProtoBufError) << "a group is refused";
}

TEST(FieldStateTest, MarksTheFieldsTheLastLoadAccepted) {
    TActorAttr attr;
    Load(attr, FromHex("08 01 10 02 48 01"));
    EXPECT_EQ(attr.FieldStateOf(1), fsHasValue);
    EXPECT_EQ(attr.FieldStateOf(2), fsHasValue);
    EXPECT_EQ(attr.FieldStateOf(3), 0);
    EXPECT_EQ(attr.FieldStateOf(9), 0) << "an unknown field is not marked";

    Load(attr, FromHex("18 03"));
    EXPECT_EQ(attr.FieldStateOf(1), 0);
    EXPECT_EQ(attr.FieldStateOf(3), fsHasValue);

    attr.AddFieldStates(1000, fsRequired);
    attr.MarkFieldLoaded(1000);
    EXPECT_EQ(attr.FieldStateOf(1000), fsRequired | fsHasValue);
}

TEST(FieldStateTest, RequiredFieldsAreChecked) {
    TActorAttr attr;
    attr.AddFieldStates(3, fsRequired);
    try {
        attr.SaveToBytes();
        FAIL() << "saved without a required field";
    } catch (const EProtoBufError& error) {
        EXPECT_STREQ(error.what(), "Saving TActorAttr: not all required fields have been set");
    }
    try {
        Load(attr, FromHex("08 01"));
        FAIL() << "loaded without a required field";
    } catch (const EProtoBufError& error) {
        EXPECT_STREQ(error.what(), "Loading TActorAttr: not all required fields have been loaded");
    }
    Load(attr, FromHex("18 01"));
    EXPECT_EQ(Hex(attr.SaveToBytes()), "08 01 18 01");
}

TEST(AssignTest, CopiesBySavingAndLoading) {
    const THumRecord source = samples::MakeCharacter();
    THumRecord copy;
    copy.Assign(source);
    EXPECT_EQ(Hex(copy.SaveToBytes()), Hex(source.SaveToBytes()));
    copy.Assign(source);
    EXPECT_EQ(copy.bagItems.itemsList.Count(), 2 * source.bagItems.itemsList.Count())
        << "assigning follows the load rules: lists are appended to";
}

TEST(MemoryAndStreamTest, LoadFromMemWithAndWithoutOwnCopy) {
    TBytes bytes = samples::MakeItem(1).SaveToBytes();
    for (const bool ownsMem : {false, true}) {
        TDBUserItem item;
        item.LoadFromMem(bytes.data(), static_cast<std::int32_t>(bytes.size()), ownsMem);
        EXPECT_EQ(Hex(item.SaveToBytes()), Hex(bytes));
    }
    TDBUserItem item;
    EXPECT_THROW(item.LoadFromMem(bytes.data(), -1), EProtoBufError);
}

TEST(MemoryAndStreamTest, StreamsAreReadAndWrittenFromTheirPosition) {
    const TDBUserItem item = samples::MakeItem(3);
    const TBytes bytes = item.SaveToBytes();

    std::ostringstream out;
    out << "head";
    item.SaveToStream(out);
    EXPECT_EQ(out.str(), "head" + std::string(bytes.begin(), bytes.end()));

    std::istringstream in(out.str());
    in.seekg(4);
    TDBUserItem loaded;
    loaded.LoadFromStream(in);
    EXPECT_EQ(Hex(loaded.SaveToBytes()), Hex(bytes));
    EXPECT_TRUE(in.good()) << "reaching the end leaves the stream usable";
}

// Streams are read in chunks of 1 MiB: a record over two of them loads whole.
TEST(MemoryAndStreamTest, AStreamLongerThanOneChunkLoadsWhole) {
    TDBStallData stall;
    for (int i = 0; i < 5; ++i) {
        stall.logsList.push_back(std::string(600'000, static_cast<char>('a' + i)));
    }
    const TBytes bytes = stall.SaveToBytes();
    ASSERT_GT(bytes.size(), std::size_t{2} << 20);

    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    TDBStallData loaded;
    loaded.LoadFromStream(in);
    EXPECT_EQ(loaded.logsList, stall.logsList);
}

// A device that hands out the bytes it holds, then fails as a broken one
// does: the failure is an error, not the end of the record.
class TFailingInput : public std::streambuf {
public:
    explicit TFailingInput(std::string bytes) : bytes_(std::move(bytes)) {
        setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }

protected:
    int_type underflow() override { throw std::ios_base::failure("the device failed"); }

private:
    std::string bytes_;
};

// A device with room for a few bytes only, as a full disk has.
class TFullOutput : public std::streambuf {
public:
    TFullOutput() { setp(room_.data(), room_.data() + room_.size()); }

private:
    std::array<char, 4> room_{};
};

TEST(MemoryAndStreamTest, FailingStreamsRaise) {
    const TBytes bytes = samples::MakeItem(3).SaveToBytes();
    TFailingInput failingInput(std::string(bytes.begin(), bytes.end()));
    std::istream in(&failingInput);
    TDBUserItem loaded;
    try {
        loaded.LoadFromStream(in);
        ADD_FAILURE() << "loaded from a failing stream";
    } catch (const EProtoBufError& error) {
        EXPECT_STREQ(error.what(), "Loading a record: the stream could not be read");
    }
    EXPECT_EQ(Hex(loaded.SaveToBytes()), Hex(TDBUserItem().SaveToBytes()));

    TFullOutput full;
    std::ostream out(&full);
    try {
        samples::MakeItem(3).SaveToStream(out);
        ADD_FAILURE() << "saved to a full stream";
    } catch (const EProtoBufError& error) {
        EXPECT_STREQ(error.what(), "Saving a record: the stream refused the bytes");
    }
}

}  // namespace
}  // namespace olvek::records
