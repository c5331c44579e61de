// Our records against the Protocol Buffers library, reading the same
// description (RecordMessages.proto).

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HexBytes.h"
#include "RecordMessages.pb.h"
#include "RecordSamples.h"
#include "records/DBSave.h"
#include "records/ProtoBufFieldTable.h"

namespace olvek::records {
namespace {

namespace pb = google::protobuf;
using test::Hex;
using test::Load;

// Copies the library's serialized string byte for byte into our byte vector, so that library
// output can be handed to our loader.
TBytes ToBytes(const std::string& text) {
    return TBytes(text.begin(), text.end());
}
// The reverse of ToBytes: turns our saved bytes into a string the library can parse.
std::string ToString(const TBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Returns the differencer's text for every field that differs between the two messages, so an
// empty string means they compare equal. The report target is set before Compare runs so that
// Compare writes its findings into report.
std::string Differences(const pb::Message& expected, const pb::Message& actual) {
    std::string report;
    pb::util::MessageDifferencer differencer;
    differencer.ReportDifferencesToString(&report);
    differencer.Compare(expected, actual);
    return report;
}

// One default-constructed instance of each record class, for the table test to walk. A record
// class not pushed here has its field table left unchecked.
std::vector<std::unique_ptr<TAbstractProtoBufClass>> EveryRecordClass() {
    std::vector<std::unique_ptr<TAbstractProtoBufClass>> all;
    all.push_back(std::make_unique<TActorAttr>());
    all.push_back(std::make_unique<TActorAttrState>());
    all.push_back(std::make_unique<TDBUserItemAddProperty>());
    all.push_back(std::make_unique<TDBUserItem>());
    all.push_back(std::make_unique<TDBUserItemList>());
    all.push_back(std::make_unique<TNGData>());
    all.push_back(std::make_unique<TBatterMagicData>());
    all.push_back(std::make_unique<TBinData>());
    all.push_back(std::make_unique<TDBMagic>());
    all.push_back(std::make_unique<TDBMagics>());
    all.push_back(std::make_unique<TDBStallSellItem>());
    all.push_back(std::make_unique<TDBStallBuyBackItem>());
    all.push_back(std::make_unique<TDBStallData>());
    all.push_back(std::make_unique<TRelation>());
    all.push_back(std::make_unique<TRelationData>());
    all.push_back(std::make_unique<TMail>());
    all.push_back(std::make_unique<TMailData>());
    all.push_back(std::make_unique<THumRecord>());
    all.push_back(std::make_unique<TGuildData>());
    all.push_back(std::make_unique<TServerStoreItem>());
    all.push_back(std::make_unique<TServerStoreItemList>());
    all.push_back(std::make_unique<TServerItemStoreData>());
    all.push_back(std::make_unique<TServerGuilds>());
    all.push_back(std::make_unique<TGlobalItemContainer>());
    all.push_back(std::make_unique<TGlobalItemList>());
    all.push_back(std::make_unique<TServerData>());
    return all;
}

// Finds the library's message of the same name as the record's field table, inside the
// olvek.records.interop package; yields null when the description has no such message, which the
// caller asserts against.
const pb::Descriptor* DescriptorOf(const TAbstractProtoBufClass& record) {
    // Link the generated messages into the pool.
    static const interop::THumRecord* linked = &interop::THumRecord::default_instance();
    (void)linked;
    return pb::DescriptorPool::generated_pool()->FindMessageTypeByName(
        std::string("olvek.records.interop.") + record.Table().ClassName());
}

// The library's declaration that has the same encoding as each of our kinds.
struct TExpectedDeclaration {
    // The library's field type whose wire encoding matches one of our field kinds.
    pb::FieldDescriptor::Type type;
    // True for each of our list kinds, packed or not.
    bool repeated;
};

// Both unsigned 32-bit kinds are expected as int32: they share its varint form, and
// LibraryReadsOurWideValues shows 4294967295 from us read back as -1.
TExpectedDeclaration DeclarationFor(TFieldKind kind) {
    using F = pb::FieldDescriptor;
    switch (kind) {
        case fkInt32:
        case fkUInt32:
            return {F::TYPE_INT32, false};
        case fkInt64:
            return {F::TYPE_INT64, false};
        case fkUInt64:
            return {F::TYPE_UINT64, false};
        case fkBool:
            return {F::TYPE_BOOL, false};
        case fkDouble:
            return {F::TYPE_DOUBLE, false};
        case fkString:
            return {F::TYPE_STRING, false};
        case fkBytes:
            return {F::TYPE_BYTES, false};
        case fkMessage:
            return {F::TYPE_MESSAGE, false};
        case fkRepeatedMessage:
            return {F::TYPE_MESSAGE, true};
        case fkPackedInt32:
        case fkPackedUInt32:
            return {F::TYPE_INT32, true};
        case fkPackedUInt64:
            return {F::TYPE_UINT64, true};
        case fkRepeatedString:
            return {F::TYPE_STRING, true};
    }
    // Reached only for a kind outside the enumerators; the value-initialized type matches no real
    // field type, so the type comparison then fails.
    return {};
}

// The description the library reads and our field tables agree field by field.
TEST(InteropTest, FieldTablesMatchTheDescription) {
    // Per record class: the field counts must agree, then each of our fields must be found by
    // number with the same name, type and repeatedness, and a single nested message must name our
    // nested class.
    for (const auto& record : EveryRecordClass()) {
        const TMessageTable& table = record->Table();
        SCOPED_TRACE(table.ClassName());
        const pb::Descriptor* descriptor = DescriptorOf(*record);
        ASSERT_NE(descriptor, nullptr);
        // The loop below visits only our fields, so this count check is what catches a field
        // declared only in the description.
        EXPECT_EQ(static_cast<std::size_t>(descriptor->field_count()), table.Fields().size());
        for (const TField& field : table.Fields()) {
            const pb::FieldDescriptor* declared = descriptor->FindFieldByNumber(field.number);
            ASSERT_NE(declared, nullptr) << field.name;
            EXPECT_EQ(declared->name(), field.name);
            const TExpectedDeclaration expected = DeclarationFor(field.kind);
            EXPECT_EQ(declared->type(), expected.type) << field.name;
            EXPECT_EQ(declared->is_repeated(), expected.repeated) << field.name;
            // Only single nested messages have their type name compared; elements of
            // fkRepeatedMessage lists are not checked here.
            if (field.kind == fkMessage) {
                // Reads the nested member of this very instance through the field's accessor, to
                // reach its own table's class name.
                const TAbstractProtoBufClass& nested = field.member.message.getConst(*record);
                EXPECT_EQ(declared->message_type()->name(), nested.Table().ClassName());
            }
        }
    }
}

// Sets every field of a library message, lists to two entries, with values
// that both sides encode alike (any int32, including negatives, for our
// unsigned 32-bit fields; empty entries in text lists).
class TLibraryFiller {
public:
    // Visits fields in declaration order and sets one value for a single field and two for a
    // repeated one. Message fields recurse through SetOne, so every message reachable from the top
    // one is filled with the same counter.
    void Fill(pb::Message& message) {
        const pb::Descriptor* descriptor = message.GetDescriptor();
        for (int i = 0; i < descriptor->field_count(); ++i) {
            const pb::FieldDescriptor* field = descriptor->field(i);
            for (int entry = 0; entry < (field->is_repeated() ? 2 : 1); ++entry) {
                SetOne(message, field, entry);
            }
        }
    }

private:
    void SetOne(pb::Message& message, const pb::FieldDescriptor* field, int entry) {
        const pb::Reflection* r = message.GetReflection();
        const bool repeated = field->is_repeated();
        // The counter runs over every value set by this filler, nested messages included, so each
        // value in one fill gets its own n; a fresh filler starts at n = 1.
        const int n = ++FCounter;
        using F = pb::FieldDescriptor;
        switch (field->cpp_type()) {
            case F::CPPTYPE_INT32: {
                // Cycles by n mod 3: n = 3 gives -3, n = 4 gives 4, n = 5 gives INT32_MIN + 5.
                // This covers small negatives, small positives and values just above the lowest
                // int32.
                const std::int32_t value = n % 3 == 0 ? -n : (n % 3 == 1 ? n : INT32_MIN + n);
                repeated ? r->AddInt32(&message, field, value)
                         : r->SetInt32(&message, field, value);
                break;
            }
            case F::CPPTYPE_INT64: {
                // Always below -2^40; n = 1 gives -1099511627777, a negative that needs a
                // full-length varint.
                const std::int64_t value = -(std::int64_t{1} << 40) - n;
                repeated ? r->AddInt64(&message, field, value)
                         : r->SetInt64(&message, field, value);
                break;
            }
            case F::CPPTYPE_UINT64: {
                // Sets the top bit, so n = 2 gives 2^63 + 2, and every such value takes a ten-byte
                // varint.
                const std::uint64_t value =
                    (std::uint64_t{1} << 63) + static_cast<std::uint64_t>(n);
                repeated ? r->AddUInt64(&message, field, value)
                         : r->SetUInt64(&message, field, value);
                break;
            }
            case F::CPPTYPE_DOUBLE:
                // The fraction .25 is exact in binary, so the comparison after the round trip has
                // no rounding to tolerate.
                r->SetDouble(&message, field, n + 0.25);
                break;
            case F::CPPTYPE_BOOL:
                r->SetBool(&message, field, true);
                break;
            case F::CPPTYPE_STRING: {
                // Bytes fields get a fixed three-byte prefix followed by n's digits. A text field
                // gets a non-ASCII prefix plus n, except for a repeated field's second entry,
                // which is empty; a single text field always has entry 0 and so is never empty.
                std::string value = field->type() == F::TYPE_BYTES
                                        ? std::string("\0\xFF\x80", 3) + std::to_string(n)
                                        : (entry == 1 ? "" : "值" + std::to_string(n));
                repeated ? r->AddString(&message, field, value)
                         : r->SetString(&message, field, value);
                break;
            }
            case F::CPPTYPE_MESSAGE:
                // Adds a new list element or takes the single nested message, and fills it with
                // the same counter.
                Fill(repeated ? *r->AddMessage(&message, field)
                              : *r->MutableMessage(&message, field));
                break;
            // Any other C++ type has no value here. FAIL records the failure and returns from
            // SetOne, leaving the field unset while Fill goes on.
            default:
                FAIL() << "no value for " << field->full_name();
        }
    }

    // Shared by every SetOne call on this filler.
    int FCounter = 0;
};

// Fills a library message completely, loads its serialized bytes into a fresh record of ours, then
// has the library parse what we save. An empty difference report means each value survived our
// load and save; a failed parse ends the helper through ASSERT.
template <class Ours, class Library>
void ExpectLibraryValuesSurviveOurLoadAndSave() {
    Library expected;
    TLibraryFiller().Fill(expected);
    Ours ours;
    Load(ours, ToBytes(expected.SerializeAsString()));

    Library reparsed;
    ASSERT_TRUE(reparsed.ParseFromString(ToString(ours.SaveToBytes())));
    EXPECT_EQ(Differences(expected, reparsed), "");
}

// Only the two top-level records are driven; nested classes are covered as far as these two
// records contain them, since Fill recurses into every message field.
TEST(InteropTest, LibraryBytesLoadAndOurBytesParseWithEqualValues) {
    ExpectLibraryValuesSurviveOurLoadAndSave<THumRecord, interop::THumRecord>();
    ExpectLibraryValuesSurviveOurLoadAndSave<TServerData, interop::TServerData>();
}

// Every field of `message` (and of everything nested in it) is present and
// the library found no field it does not know.
void ExpectEveryFieldPresent(const pb::Message& message, const std::string& path) {
    const pb::Reflection* r = message.GetReflection();
    // An unknown field here would mean our bytes carry a field number the description does not
    // declare.
    EXPECT_EQ(r->GetUnknownFields(message).field_count(), 0) << path;
    const pb::Descriptor* descriptor = message.GetDescriptor();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const pb::FieldDescriptor* field = descriptor->field(i);
        // The path is the chain of field names from the top message down, so a failure names the
        // missing field's exact place.
        const std::string fieldPath = path + "." + field->name();
        if (field->is_repeated()) {
            // A repeated field needs at least one entry; a single field must be present.
            EXPECT_GT(r->FieldSize(message, field), 0) << fieldPath;
        } else {
            EXPECT_TRUE(r->HasField(message, field)) << fieldPath;
        }
        if (field->cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE) {
            continue;
        }
        // Each element of a repeated message field is checked under the same path, without an
        // index.
        if (field->is_repeated()) {
            for (int k = 0; k < r->FieldSize(message, field); ++k) {
                ExpectEveryFieldPresent(r->GetRepeatedMessage(message, field, k), fieldPath);
            }
        } else {
            ExpectEveryFieldPresent(r->GetMessage(message, field), fieldPath);
        }
    }
}

// Saves ours, has the library parse the bytes and checks that every field is present, then loads
// the library's reserialized bytes into a fresh record of ours. Its save must equal the original
// bytes.
template <class Library, class Ours>
void ExpectOurBytesSurviveTheLibrary(const Ours& ours) {
    const TBytes bytes = ours.SaveToBytes();
    Library parsed;
    ASSERT_TRUE(parsed.ParseFromString(ToString(bytes)));
    ExpectEveryFieldPresent(parsed, parsed.GetDescriptor()->name());

    Ours back;
    Load(back, ToBytes(parsed.SerializeAsString()));
    // Comparing our own re-save, rather than the library's bytes, leaves the library free to use a
    // different encoding of the same values.
    EXPECT_EQ(Hex(back.SaveToBytes()), Hex(bytes));
}

// Our samples set every field, including values only we write (32-bit values
// from 2^31 in 10 bytes): the library keeps them all.
TEST(InteropTest, OurSamplesSurviveTheLibrary) {
    ExpectOurBytesSurviveTheLibrary<interop::THumRecord>(samples::MakeCharacter());
    ExpectOurBytesSurviveTheLibrary<interop::TServerData>(samples::MakeServer());
}

TEST(InteropTest, LibraryReadsOurWideValues) {
    TActorAttr attr;
    // Written as a varint, the library's int32 fields read 4294967295 as -1 and 0x80000000 as
    // INT32_MIN, the 32-bit two's complement readings of these values.
    attr.attrType = 4'294'967'295u;
    attr.attrValue = 0x80000000u;
    interop::TActorAttr parsed;
    ASSERT_TRUE(parsed.ParseFromString(ToString(attr.SaveToBytes())));
    EXPECT_EQ(parsed.attrtype(), -1);
    EXPECT_EQ(parsed.attrvalue(), INT32_MIN);
}

// Varints of every length from 1 to 10 bytes, as a field and in a packed
// list (where a length follows the values): the library's very bytes.
TEST(InteropTest, VarintsOfEveryLengthAreTheLibrarysBytes) {
    // top has only bit bits-1 set, and top | (top - 1) also sets every lower bit: the smallest and
    // largest values of that bit length. For example, bits = 8 gives 128 and 255, both two-byte
    // varints, and bits = 64 reaches ten bytes.
    for (int bits = 1; bits <= 64; ++bits) {
        const std::uint64_t top = std::uint64_t{1} << (bits - 1);
        for (const std::uint64_t value : {top, top | (top - 1)}) {
            SCOPED_TRACE(value);
            TRelation relation;
            relation.playerId = value;
            interop::TRelation libraryRelation;
            libraryRelation.set_playerid(value);
            EXPECT_EQ(Hex(relation.SaveToBytes()),
                      Hex(ToBytes(libraryRelation.SerializeAsString())));

            TDBUserItem item;
            // The 1 between the two wide values puts a one-byte element inside the packed run.
            item.OutWays2List = {value, 1, value};
            interop::TDBUserItem libraryItem;
            // Creating the nested message makes the library write it too; the byte comparison
            // below expects it to be there, as in our item's save.
            libraryItem.mutable_addproperty();
            for (const std::uint64_t element : item.OutWays2List) {
                libraryItem.add_outways2list(element);
            }
            EXPECT_EQ(Hex(item.SaveToBytes()), Hex(ToBytes(libraryItem.SerializeAsString())));
        }
    }
}

}  // namespace
}  // namespace olvek::records
