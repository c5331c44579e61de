#include "records/uAbstractProtoBufClasses.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>
#include <utility>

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

using TCursor = TProtoBufOutput::TCursor;

// The output buffer of the saves that hand out their bytes, one per thread
// and kept from save to save. It keeps the room of the largest record the
// thread saved and grows only for a larger one, so most saves write without
// allocating, moving written bytes or touching fresh pages.
TProtoBufOutput& ReusedOutput() {
    thread_local TProtoBufOutput output;
    output.Clear();
    return output;
}

}  // namespace

TFieldState TFieldStates::Get(std::int32_t fieldNumber) const {
    if (IsInline(fieldNumber)) {
        const std::size_t word = WordOf(fieldNumber);
        const std::uint64_t bit = BitOf(fieldNumber);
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
        const std::size_t word = WordOf(fieldNumber);
        const std::uint64_t bit = BitOf(fieldNumber);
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

bool TFieldStates::OtherNumbersHaveValues() const {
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

// Inlined into the load loop: one call per message rather than one per field.
[[gnu::always_inline]] inline bool TAbstractProtoBufClass::ReadField(const TMessageTable& table,
                                                                     TProtoBufInput& ProtoBuf,
                                                                     std::int32_t fieldNumber,
                                                                     std::int32_t wireType) {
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
        case fkRepeatedString: {
            // Read before it joins the list: a text that fails to read must
            // not leave an empty entry there.
            std::string text;
            ProtoBuf.ReadString(text);
            (this->*member.texts).push_back(std::move(text));
            break;
        }
    }
    return true;
}

TCursor TAbstractProtoBufClass::WriteFields(TProtoBufOutput& ProtoBuf, TCursor cursor) const {
    const TMessageTable& table = Table();
    if (!AllRequiredFieldsValid()) {
        throw EProtoBufError(std::string("Saving ") + table.ClassName() +
                             ": not all required fields have been set");
    }
    return table.WriteFields(*this, ProtoBuf, cursor);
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
    ProtoBuf.EndMessage(WriteFields(ProtoBuf, ProtoBuf.BeginMessage()));
}

void TAbstractProtoBufClass::SaveToStream(std::ostream& Stream) const {
    TProtoBufOutput& output = ReusedOutput();
    SaveToBuf(output);
    output.SaveToStream(Stream);
}

TBytes TAbstractProtoBufClass::SaveToBytes() const {
    TProtoBufOutput& output = ReusedOutput();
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
    ProtoBuf.EndMessage(WriteNested(message, TWireTag(fieldNumber, wtLengthDelimited), ProtoBuf,
                                    ProtoBuf.BeginMessage()));
}

}  // namespace olvek::records
