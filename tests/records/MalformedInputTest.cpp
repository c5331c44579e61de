// Malformed record bytes fail with the reader's exact messages, keep what was
// loaded before the failure and never read past the input.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "HexBytes.h"
#include "RecordMessages.pb.h"
#include "RecordSamples.h"
#include "records/DBSave.h"
#include "records/ProtoBufError.h"

namespace olvek::records {
namespace {

using test::FromHex;
using test::Load;

// Each constant is one of the reader's error texts, compared with STREQ, so each must stay exactly
// as written, letter for letter.
constexpr const char* kMalformedVarint = "Protocol buffer exception: malformed Varint";
constexpr const char* kNegativeSize = "Protocol buffer exception: negative Size";
constexpr const char* kEof = "Protocol buffer exception: eof encounterd";
constexpr const char* kTruncated = "Protocol buffer exception: truncated Message";
constexpr const char* kBytesNegative = "Protocol buffer exception: readBytes (size < 0)";
constexpr const char* kStringNegative = "Protocol buffer exception: readString (size < 0)";
constexpr const char* kInvalidWireType =
    "Protocol buffer exception: TProtoBufInput.skipField: invalidWireType";

// Each call loads into a newly default-constructed Message, so no case sees what an earlier one
// loaded.
template <class Message>
std::function<void(const TBytes&)> Into() {
    return [](const TBytes& bytes) {
        Message message;
        Load(message, bytes);
    };
}

// name becomes the gtest case name through the suite's name generator; hex is parsed by FromHex;
// message is the exact text expected from what().
struct TMalformedCase {
    const char* name;
    std::function<void(const TBytes&)> load;
    const char* hex;
    const char* message;
};

class MalformedInputTest : public ::testing::TestWithParam<TMalformedCase> {};

// A case passes only if loading throws EProtoBufError with exactly that text. An exception of
// another type escapes this catch, and gtest reports it as a failure of the case.
TEST_P(MalformedInputTest, FailsWithTheExactMessage) {
    const TMalformedCase& c = GetParam();
    try {
        c.load(FromHex(c.hex));
        FAIL() << "loaded without an error";
    } catch (const EProtoBufError& error) {
        EXPECT_STREQ(error.what(), c.message);
    }
}

// Character fields: 2 account (text), 22 ability (bytes), 32 unknown,
// 53 bodyLuck (double), 64 unknow (message), 67 bagItems (message).
INSTANTIATE_TEST_SUITE_P(
    Records, MalformedInputTest,
    ::testing::Values(
        TMalformedCase{"VarintValueMissing", Into<TActorAttr>(), "08", kEof},
        TMalformedCase{"VarintRunsOffTheEnd", Into<TActorAttr>(), "08 80 80", kEof},
        TMalformedCase{"VarintOfElevenBytes", Into<TActorAttr>(),
                       "08 80 80 80 80 80 80 80 80 80 80 01", kMalformedVarint},
        TMalformedCase{"TagOfElevenBytes", Into<TActorAttr>(), "80 80 80 80 80 80 80 80 80 80 01",
                       kMalformedVarint},
        TMalformedCase{"TextLongerThanInput", Into<THumRecord>(), "12 05 61 62", kEof},
        TMalformedCase{"TextNegativeLength", Into<THumRecord>(), "12 FF FF FF FF 0F",
                       kStringNegative},
        TMalformedCase{"TextNegativeLengthAs64Bits", Into<THumRecord>(),
                       "12 FF FF FF FF FF FF FF FF FF 01", kStringNegative},
        TMalformedCase{"BytesLongerThanInput", Into<THumRecord>(), "B2 01 03 01", kEof},
        TMalformedCase{"BytesNegativeLength", Into<THumRecord>(), "B2 01 FF FF FF FF 0F",
                       kBytesNegative},
        TMalformedCase{"DoubleTruncated", Into<THumRecord>(), "A9 03 00 00 00", kEof},
        TMalformedCase{"NestedLongerThanInput", Into<THumRecord>(), "82 04 05 08", kEof},
        TMalformedCase{"NestedNegativeLength", Into<THumRecord>(), "82 04 FF FF FF FF 0F",
                       kNegativeSize},
        TMalformedCase{"ErrorInsideNestedItem", Into<THumRecord>(), "9A 04 04 0A 02 4A 01", kEof},
        TMalformedCase{"ListElementNegativeLength", Into<TDBUserItemList>(), "0A FF FF FF FF 0F",
                       kNegativeSize},
        TMalformedCase{"PackedNegativeLength", Into<TDBUserItem>(), "3A FF FF FF FF 0F",
                       kNegativeSize},
        TMalformedCase{"PackedPayloadEndsInsideVarint", Into<TDBUserItem>(), "3A 01 80 01", kEof},
        TMalformedCase{"SkippedVarintRunsOff", Into<THumRecord>(), "80 02 80", kEof},
        TMalformedCase{"SkippedFixed64Truncated", Into<THumRecord>(), "81 02 01 02", kTruncated},
        TMalformedCase{"SkippedPayloadTruncated", Into<THumRecord>(), "82 02 05 01", kTruncated},
        TMalformedCase{"SkippedFixed32Truncated", Into<THumRecord>(), "85 02 01", kTruncated},
        TMalformedCase{"SkippedNegativeLength", Into<THumRecord>(), "82 02 FF FF FF FF 0F",
                       kNegativeSize},
        TMalformedCase{"SkippedStartGroup", Into<THumRecord>(), "83 02", kInvalidWireType},
        TMalformedCase{"SkippedEndGroup", Into<THumRecord>(), "84 02", kInvalidWireType},
        TMalformedCase{"SkippedWireType6", Into<THumRecord>(), "86 02", kInvalidWireType},
        TMalformedCase{"SkippedWireType7", Into<THumRecord>(), "87 02", kInvalidWireType}),
    [](const auto& info) { return info.param.name; });

// 08 05 stores attrType 5; the next tag, 10, has no value before the input ends. The error does
// not undo the value already stored.
TEST(PartialLoadTest, WhatWasStoredBeforeTheFailureStays) {
    TActorAttr attr;
    EXPECT_THROW(Load(attr, FromHex("08 05 10")), EProtoBufError);
    EXPECT_EQ(attr.attrType, 5u);
}

TEST(PartialLoadTest, FailingListElementIsDroppedEarlierOnesStay) {
    TDBUserItemList list;
    // The first element, 0A 02 4A 00, is an item with an empty nested message. The second holds 4A
    // 01, which claims one byte past the element's four-byte payload, so it fails and is not
    // appended.
    EXPECT_THROW(Load(list, FromHex("0A 02 4A 00 0A 04 08 07 4A 01")), EProtoBufError);
    EXPECT_EQ(list.itemsList.Count(), 1u);
}

// A text element of a repeated-text field that cannot be read leaves no
// entry behind, so a later save writes only what the input held. Lengths from
// 128 on take the reader's general path.
TEST(PartialLoadTest, FailingTextElementIsDroppedEarlierOnesStay) {
    const struct {
        const char* name;
        const char* hex;
        const char* message;
    } cases[] = {
        {"ShortLengthPastTheEnd", "4A 01 61 4A 05 62", kEof},
        {"LongLengthPastTheEnd", "4A 01 61 4A 80 01 62", kEof},
        {"NegativeLength", "4A 01 61 4A FF FF FF FF 0F", kStringNegative},
    };
    // Each case starts from a fresh stall, so the single kept entry comes from that case's first
    // element alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDBStallData stall;
        try {
            Load(stall, FromHex(c.hex));
            ADD_FAILURE() << "loaded without an error";
        } catch (const EProtoBufError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        // Only the first element, the one-byte text a, remains, whatever way the second failed.
        EXPECT_EQ(stall.logsList, std::vector<std::string>{"a"});
        // The save holds that one element and nothing for the failed one.
        EXPECT_EQ(test::Hex(stall.SaveToBytes()), "4A 01 61");
    }
}

// Every cut of a valid record loads exactly when the Protocol Buffers library
// parses it, so a cut inside any field (a nested record's included) fails
// with a format error; run under the sanitizers this also shows that no read
// passes the input.
TEST(PartialLoadTest, EveryTruncationLoadsExactlyWhenTheLibraryParsesIt) {
    // One of each list, so that the cuts fall inside nested items, skills, mails and relations as
    // well as top-level fields.
    const TBytes bytes =
        samples::MakeCharacter(
            {.itemsPerContainer = 1, .skills = 1, .mails = 1, .relationsPerList = 1})
            .SaveToBytes();
    std::vector<std::size_t> disagreeing;
    // Every proper prefix is tried, from empty up to one byte short; the whole record is not cut.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const TBytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        bool loads = true;
        try {
            THumRecord record;
            Load(record, cut);
        } catch (const EProtoBufError&) {
            loads = false;
        }
        interop::THumRecord library;
        // A cut is recorded whenever our loader and ParseFromArray disagree, either way: one loads
        // while the other rejects.
        if (loads != library.ParseFromArray(cut.data(), static_cast<int>(cut.size()))) {
            disagreeing.push_back(length);
        }
    }
    // Collecting every disagreeing length, instead of failing at the first, makes one run list all
    // of them.
    EXPECT_EQ(disagreeing, std::vector<std::size_t>{}) << "cut lengths of " << bytes.size();
}

}  // namespace
}  // namespace olvek::records
