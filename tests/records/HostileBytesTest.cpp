// Damaged record bytes: every single-byte change of a valid top-level record,
// and plain garbage, either loads or fails with one of the reader's format
// errors; nothing else is thrown, and (under the sanitizers) nothing is read
// past the input.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>

#include "HexBytes.h"
#include "RecordSamples.h"
#include "records/DBSave.h"
#include "records/ProtoBufError.h"

namespace olvek::records {
namespace {

const std::set<std::string> kFormatErrors = {
    "Protocol buffer exception: malformed Varint",
    "Protocol buffer exception: negative Size",
    "Protocol buffer exception: eof encounterd",
    "Protocol buffer exception: truncated Message",
    "Protocol buffer exception: readBytes (size < 0)",
    "Protocol buffer exception: readString (size < 0)",
    "Protocol buffer exception: TProtoBufInput.skipField: invalidWireType",
};

struct TTopLevelRecord {
    const char* name;
    std::function<TBytes()> sample;
    std::function<void(const TBytes&)> load;
};

template <class Message>
std::function<void(const TBytes&)> LoadFresh() {
    return [](const TBytes& bytes) { test::Loaded<Message>(bytes); };
}

TBytes SampleItemList() {
    TDBUserItemList list;
    list.itemsList.Add(samples::MakeItem(1));
    list.itemsList.Add(samples::MakeItem(2));
    return list.SaveToBytes();
}

TBytes SampleMailbox() {
    TMailData mailbox;
    mailbox.mailsList.Add(samples::MakeMail(1));
    mailbox.mailsList.Add(samples::MakeMail(2));
    mailbox.unread = 2;
    return mailbox.SaveToBytes();
}

class HostileBytesTest : public testing::TestWithParam<TTopLevelRecord> {
protected:
    // Loads `bytes`; a failure must be one of the format errors.
    void ExpectLoadsOrFormatError(const TBytes& bytes) {
        try {
            GetParam().load(bytes);
        } catch (const EProtoBufError& error) {
            EXPECT_TRUE(kFormatErrors.contains(error.what()))
                << error.what() << " for " << test::Hex(bytes);
        }
    }
};

TEST_P(HostileBytesTest, EverySingleByteChange) {
    const TBytes valid = GetParam().sample();
    for (std::size_t position = 0; position < valid.size(); ++position) {
        // Zero ends a load, 7F and FF stretch lengths and varints, 80 opens a
        // varint; flipping the low bits changes a tag's wire type.
        for (const int value : {0x00, 0x7F, 0x80, 0xFF, valid[position] ^ 0x07}) {
            TBytes damaged = valid;
            damaged[position] = static_cast<std::uint8_t>(value);
            ExpectLoadsOrFormatError(damaged);
        }
    }
}

TEST_P(HostileBytesTest, Garbage) {
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        TBytes garbage(random() % 64);
        for (std::uint8_t& byte : garbage) {
            byte = static_cast<std::uint8_t>(random());
        }
        ExpectLoadsOrFormatError(garbage);
    }
}

INSTANTIATE_TEST_SUITE_P(
    TopLevel, HostileBytesTest,
    testing::Values(
        TTopLevelRecord{"THumRecord",
                        [] {
                            return samples::MakeCharacter({.itemsPerContainer = 1,
                                                           .stallItems = 1,
                                                           .skills = 1,
                                                           .mails = 1,
                                                           .relationsPerList = 1})
                                .SaveToBytes();
                        },
                        LoadFresh<THumRecord>()},
        TTopLevelRecord{"TServerData",
                        [] {
                            return samples::MakeServer(
                                       {.guilds = 1, .stores = 1, .mails = 1, .containers = 1})
                                .SaveToBytes();
                        },
                        LoadFresh<TServerData>()},
        TTopLevelRecord{"TDBUserItemList", SampleItemList, LoadFresh<TDBUserItemList>()},
        TTopLevelRecord{"TMailData", SampleMailbox, LoadFresh<TMailData>()}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace olvek::records
