#include "records/uAbstractProtoBufClasses.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>

#include "records/ProtoBufError.h"
#include "records/ProtoBufFieldTable.h"

namespace olvek::records {
namespace {

// Streams are copied into memory in chunks of this size.
constexpr std::size_t kStreamChunk = 1'048'576;

// A packed list field takes both forms: a packed payload of varints, or
// (any other wire type) a single varint.
template <class V>
void ReadPacked(TProtoBufInput& ProtoBuf, std::int32_t wireType, std::vector<V>& list) {
    if (wireType != wtLengthDelimited) {
        list.push_back(static_cast<V>(ProtoBuf.ReadRawVarint64()));
        return;
    }
    TProtoBufInput payload = ProtoBuf.ReadSubProtoBufInput();
    list.reserve(list.size() + payload.RemainingVarintCount());
    while (!payload.AtEnd()) {
        list.push_back(static_cast<V>(payload.ReadRawVarint64()));
    }
}

void WriteTag(TProtoBufOutput& ProtoBuf, const TField& field) {
    ProtoBuf.WriteTagBytes(field.tag, field.tagSize);
}

template <class V, class WriteValue>
void WritePacked(TProtoBufOutput& ProtoBuf, const TField& field, const std::vector<V>& list,
                 WriteValue writeValue) {
    if (list.empty()) {
        return;
    }
    WriteTag(ProtoBuf, field);
    const std::size_t lengthPosition = ProtoBuf.BeginLengthDelimited();
    for (const V value : list) {
        writeValue(value);
    }
    ProtoBuf.EndLengthDelimited(lengthPosition);
}

void WriteText(TProtoBufOutput& ProtoBuf, const TField& field, const std::string& text) {
    WriteTag(ProtoBuf, field);
    ProtoBuf.WriteRawVarint32(static_cast<std::uint32_t>(text.size()));
    ProtoBuf.WriteRawBytes(text.data(), text.size());
}

std::uint64_t SignExtended(std::int32_t value) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

// The varint a field of a varint kind is written as; 0 is not written.
std::uint64_t VarintOf(const TAbstractProtoBufClass& message, const TField& field) {
    const TFieldMember& member = field.member;
    switch (field.kind) {
        case fkInt32:
            return SignExtended(message.*member.int32);
        case fkUInt32:
            return SignExtended(static_cast<std::int32_t>(message.*member.uint32));
        case fkInt64:
            return static_cast<std::uint64_t>(message.*member.int64);
        case fkUInt64:
            return message.*member.uint64;
        case fkBool:
            return message.*member.boolean ? 1 : 0;
        default:
            return 0;
    }
}

}  // namespace

TFieldState TFieldStates::Get(std::int32_t fieldNumber) const {
    if (IsInline(fieldNumber)) {
        const auto word = static_cast<std::size_t>(fieldNumber) / 64;
        const std::uint64_t bit = std::uint64_t{1} << (fieldNumber % 64);
        return static_cast<TFieldState>(((FRequired[word] & bit) != 0 ? fsRequired : 0) |
                                        ((FHasValue[word] & bit) != 0 ? fsHasValue : 0));
    }
    for (const auto& [number, states] : FOtherNumbers) {
        if (number == fieldNumber) {
            return states;
        }
    }
    return 0;
}

void TFieldStates::Add(std::int32_t fieldNumber, TFieldState states) {
    if (IsInline(fieldNumber)) {
        const auto word = static_cast<std::size_t>(fieldNumber) / 64;
        const std::uint64_t bit = std::uint64_t{1} << (fieldNumber % 64);
        if ((states & fsRequired) != 0) {
            FRequired[word] |= bit;
        }
        if ((states & fsHasValue) != 0) {
            FHasValue[word] |= bit;
        }
        return;
    }
    for (auto& [number, existing] : FOtherNumbers) {
        if (number == fieldNumber) {
            existing |= states;
            return;
        }
    }
    FOtherNumbers.emplace_back(fieldNumber, states);
}

void TFieldStates::ClearHasValue() {
    FHasValue = {};
    for (auto& entry : FOtherNumbers) {
        entry.second &= static_cast<TFieldState>(~fsHasValue);
    }
}

bool TFieldStates::RequiredFieldsHaveValues() const {
    for (std::size_t word = 0; word < FRequired.size(); ++word) {
        if ((FRequired[word] & ~FHasValue[word]) != 0) {
            return false;
        }
    }
    return std::all_of(FOtherNumbers.begin(), FOtherNumbers.end(), [](const auto& entry) {
        return (entry.second & fsRequired) == 0 || (entry.second & fsHasValue) != 0;
    });
}

void TAbstractProtoBufClass::ResetLoadedMarks() {
    FFieldStates.ClearHasValue();
}

bool TAbstractProtoBufClass::AllRequiredFieldsValid() const {
    return FFieldStates.RequiredFieldsHaveValues();
}

bool TAbstractProtoBufClass::ReadField(const TMessageTable& table, TProtoBufInput& ProtoBuf,
                                       std::int32_t fieldNumber, std::int32_t wireType) {
    const TField* field = table.Find(fieldNumber);
    if (field == nullptr) {
        return false;
    }
    const TFieldMember& member = field->member;
    // The field number alone chooses how the value is read; the wire type
    // matters only for the packed and repeated-message kinds.
    switch (field->kind) {
        case fkInt32:
            this->*member.int32 = static_cast<std::int32_t>(ProtoBuf.ReadRawVarint32());
            break;
        case fkUInt32:
            this->*member.uint32 = ProtoBuf.ReadRawVarint32();
            break;
        case fkInt64:
            this->*member.int64 = static_cast<std::int64_t>(ProtoBuf.ReadRawVarint64());
            break;
        case fkUInt64:
            this->*member.uint64 = ProtoBuf.ReadRawVarint64();
            break;
        case fkBool:
            this->*member.boolean = ProtoBuf.ReadBoolean();
            break;
        case fkDouble:
            this->*member.real = ProtoBuf.ReadDouble();
            break;
        case fkString:
            ProtoBuf.ReadString(this->*member.text);
            break;
        case fkBytes:
            ProtoBuf.ReadBytes(this->*member.bytes);
            break;
        case fkMessage: {
            TProtoBufInput payload = ProtoBuf.ReadSubProtoBufInput();
            member.message.get(*this).LoadFromBuf(payload);
            break;
        }
        case fkRepeatedMessage:
            // Without wire type 2 the occurrence is not an element: it is
            // skipped like a field the message does not know.
            return member.list.get(*this).AddFromBuf(ProtoBuf, fieldNumber);
        case fkPackedInt32:
            ReadPacked(ProtoBuf, wireType, this->*member.int32s);
            break;
        case fkPackedUInt32:
            ReadPacked(ProtoBuf, wireType, this->*member.uint32s);
            break;
        case fkPackedUInt64:
            ReadPacked(ProtoBuf, wireType, this->*member.uint64s);
            break;
        case fkRepeatedString:
            ProtoBuf.ReadString((this->*member.texts).emplace_back());
            break;
    }
    return true;
}

void TAbstractProtoBufClass::WriteFields(TProtoBufOutput& ProtoBuf) const {
    const TMessageTable& table = Table();
    if (!AllRequiredFieldsValid()) {
        throw EProtoBufError(std::string("Saving ") + table.ClassName() +
                             ": not all required fields have been set");
    }
    for (const TField& field : table.Fields()) {
        const TFieldMember& member = field.member;
        if (WireTypeOf(field.kind) == wtVarint) {
            if (const std::uint64_t value = VarintOf(*this, field); value != 0) {
                ProtoBuf.WriteTagAndVarint(field.tag, field.tagSize, value);
            }
            continue;
        }
        switch (field.kind) {
            case fkInt32:
            case fkUInt32:
            case fkInt64:
            case fkUInt64:
            case fkBool:
                break;  // written above
            case fkDouble:
                // NaN compares unequal and is written; +0.0 and -0.0 are not.
                if (const double value = this->*member.real; value != 0.0) {
                    WriteTag(ProtoBuf, field);
                    ProtoBuf.WriteDouble(value);
                }
                break;
            case fkString:
                if (const std::string& text = this->*member.text; !text.empty()) {
                    WriteText(ProtoBuf, field, text);
                }
                break;
            case fkBytes: {
                const TBytes& bytes = this->*member.bytes;
                WriteTag(ProtoBuf, field);
                ProtoBuf.WriteRawVarint32(static_cast<std::uint32_t>(bytes.size()));
                ProtoBuf.WriteRawBytes(bytes.data(), bytes.size());
                break;
            }
            case fkMessage:
                WriteNestedMessage(member.message.getConst(*this), field.number, ProtoBuf);
                break;
            case fkRepeatedMessage:
                member.list.getConst(*this).SaveToBuf(ProtoBuf, field.number);
                break;
            case fkPackedInt32:
                WritePacked(ProtoBuf, field, this->*member.int32s, [&](std::int32_t value) {
                    ProtoBuf.WriteRawVarint64(SignExtended(value));
                });
                break;
            case fkPackedUInt32:
                WritePacked(ProtoBuf, field, this->*member.uint32s, [&](std::uint32_t value) {
                    ProtoBuf.WriteSignExtendedVarint32(value);
                });
                break;
            case fkPackedUInt64:
                WritePacked(ProtoBuf, field, this->*member.uint64s,
                            [&](std::uint64_t value) { ProtoBuf.WriteRawVarint64(value); });
                break;
            case fkRepeatedString:
                // Every entry is written, empty ones included.
                for (const std::string& text : this->*member.texts) {
                    WriteText(ProtoBuf, field, text);
                }
                break;
        }
    }
}

void TAbstractProtoBufClass::LoadFromBuf(TProtoBufInput& ProtoBuf) {
    const TMessageTable& table = Table();
    ResetLoadedMarks();
    while (const std::uint32_t tag = ProtoBuf.ReadTag()) {
        const auto fieldNumber = static_cast<std::int32_t>(tag >> 3);
        const auto wireType = static_cast<std::int32_t>(tag & 7);
        if (ReadField(table, ProtoBuf, fieldNumber, wireType)) {
            MarkFieldLoaded(fieldNumber);
        } else {
            ProtoBuf.SkipField(tag);
        }
    }
    if (!AllRequiredFieldsValid()) {
        throw EProtoBufError(std::string("Loading ") + table.ClassName() +
                             ": not all required fields have been loaded");
    }
    LoadCompleted();
}

void TAbstractProtoBufClass::LoadFromMem(const void* Mem, std::int32_t Size, bool OwnsMem) {
    if (Size < 0) {
        throw EProtoBufError("Protocol buffer exception: negative Size");
    }
    TProtoBufInput input(Mem, static_cast<std::size_t>(Size), OwnsMem);
    LoadFromBuf(input);
}

void TAbstractProtoBufClass::LoadFromStream(std::istream& Stream) {
    TBytes bytes;
    while (Stream) {
        const std::size_t filled = bytes.size();
        bytes.resize(filled + kStreamChunk);
        Stream.read(reinterpret_cast<char*>(bytes.data() + filled),
                    static_cast<std::streamsize>(kStreamChunk));
        bytes.resize(filled + static_cast<std::size_t>(Stream.gcount()));
    }
    if (Stream.bad()) {
        throw EProtoBufError("Loading a record: the stream could not be read");
    }
    // Reaching the end is the normal way out; leave the stream usable.
    Stream.clear();
    TProtoBufInput input(std::move(bytes));
    LoadFromBuf(input);
}

void TAbstractProtoBufClass::SaveToBuf(TProtoBufOutput& ProtoBuf) const {
    WriteFields(ProtoBuf);
}

void TAbstractProtoBufClass::SaveToStream(std::ostream& Stream) const {
    TProtoBufOutput output;
    SaveToBuf(output);
    output.SaveToStream(Stream);
}

TBytes TAbstractProtoBufClass::SaveToBytes() const {
    TProtoBufOutput output;
    SaveToBuf(output);
    return output.Bytes();
}

void TAbstractProtoBufClass::Assign(const TAbstractProtoBufClass& ProtoBuf) {
    TProtoBufOutput output;
    ProtoBuf.SaveToBuf(output);
    TProtoBufInput input(output.Data(), output.Size());
    LoadFromBuf(input);
}

void TAbstractProtoBufClass::WriteNestedMessage(const TAbstractProtoBufClass& message,
                                                std::int32_t fieldNumber,
                                                TProtoBufOutput& ProtoBuf) {
    ProtoBuf.WriteTag(fieldNumber, wtLengthDelimited);
    const std::size_t lengthPosition = ProtoBuf.BeginLengthDelimited();
    message.SaveToBuf(ProtoBuf);
    ProtoBuf.EndLengthDelimited(lengthPosition);
}

}  // namespace olvek::records
