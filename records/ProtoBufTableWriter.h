#pragma once

// The generic writer of the record messages. It walks a message's field
// table while compiling: for each table, WriteFields<Fields> becomes the
// sequence of its fields' writes, each one the write rule of the field's kind
// applied to the field's member, so saving pays nothing per field for
// looking up kinds and members. Tables are made with MessageTable<Fields>,
// which hands this writer to the message base.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "records/ProtoBufFieldTable.h"

namespace olvek::records {

class TTableWriter {
public:
    using TCursor = TProtoBufOutput::TCursor;

    // Writes the fields back to front (see TProtoBufOutput), the last field
    // of the table first, so the bytes read in table order.
    template <const auto& Fields>
    static TCursor WriteFields(const TAbstractProtoBufClass& message, TProtoBufOutput& ProtoBuf,
                               TCursor cursor) {
        // Single values are put into room reserved for all of them; each field
        // of variable size reserves its own room, and then this room again.
        constexpr std::size_t scalarRoom = ScalarRoom(Fields);
        cursor = ProtoBuf.Reserve(cursor, scalarRoom);
        constexpr std::size_t last = Fields.size() - 1;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((cursor = WriteField<Fields, last - I>(message, ProtoBuf, cursor, scalarRoom)), ...);
        }
        (std::make_index_sequence<Fields.size()>{});
        return cursor;
    }

private:
    // The most bytes a field of a single-value kind puts in front of the
    // cursor (a tag takes 8 bytes of room); 0 for the kinds of variable size.
    static constexpr std::size_t MaxScalarBytes(TFieldKind kind) {
        switch (WireTypeOf(kind)) {
            case wtVarint:
                return TProtoBufOutput::kMaxTaggedVarintBytes;
            case wtFixed64:
                return sizeof TWireTag::bytes + sizeof(double);
            default:
                return 0;
        }
    }

    template <std::size_t N>
    static constexpr std::size_t ScalarRoom(const std::array<TField, N>& fields) {
        std::size_t room = 0;
        for (const TField& field : fields) {
            room += MaxScalarBytes(field.kind);
        }
        return room;
    }

    static std::uint64_t SignExtended(std::int32_t value) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    }

    template <const auto& Fields, std::size_t I>
    static TCursor WriteField(const TAbstractProtoBufClass& message, TProtoBufOutput& ProtoBuf,
                              TCursor cursor, std::size_t scalarRoom) {
        constexpr const TField& field = Fields[I];
        constexpr TFieldMember member = field.member;
        if constexpr (field.kind == fkInt32) {
            return PutVarintField(cursor, field.tag, SignExtended(message.*member.int32));
        } else if constexpr (field.kind == fkUInt32) {
            return PutVarintField(cursor, field.tag,
                                  SignExtended(static_cast<std::int32_t>(message.*member.uint32)));
        } else if constexpr (field.kind == fkInt64) {
            return PutVarintField(cursor, field.tag,
                                  static_cast<std::uint64_t>(message.*member.int64));
        } else if constexpr (field.kind == fkUInt64) {
            return PutVarintField(cursor, field.tag, message.*member.uint64);
        } else if constexpr (field.kind == fkBool) {
            return PutVarintField(cursor, field.tag, message.*member.boolean ? 1 : 0);
        } else if constexpr (field.kind == fkDouble) {
            // NaN compares unequal and is written; +0.0 and -0.0 are not.
            if (const double value = message.*member.real; value != 0.0) {
                cursor = TProtoBufOutput::PutBytes(cursor, &value, sizeof value);
                cursor = TProtoBufOutput::PutTag(cursor, field.tag);
            }
            return cursor;
        } else {
            cursor = WriteVariableSize<field.kind>(message, member, field.tag, ProtoBuf, cursor);
            return ProtoBuf.Reserve(cursor, scalarRoom);
        }
    }

    template <TFieldKind Kind>
    static TCursor WriteVariableSize(const TAbstractProtoBufClass& message,
                                     const TFieldMember& member, const TWireTag& tag,
                                     TProtoBufOutput& ProtoBuf, TCursor cursor) {
        if constexpr (Kind == fkString) {
            const std::string& text = message.*member.text;
            return text.empty()
                       ? cursor
                       : WriteLengthDelimited(ProtoBuf, cursor, tag, text.data(), text.size());
        } else if constexpr (Kind == fkBytes) {
            const TBytes& bytes = message.*member.bytes;
            return WriteLengthDelimited(ProtoBuf, cursor, tag, bytes.data(), bytes.size());
        } else if constexpr (Kind == fkMessage) {
            return TAbstractProtoBufClass::WriteNested(member.message.getConst(message), tag,
                                                       ProtoBuf, cursor);
        } else if constexpr (Kind == fkRepeatedMessage) {
            return member.list.getConst(message).WriteItems(ProtoBuf, cursor, tag);
        } else if constexpr (Kind == fkPackedInt32) {
            return WritePacked(ProtoBuf, cursor, tag, message.*member.int32s,
                               [](TCursor at, std::int32_t value) {
                                   return TProtoBufOutput::PutVarint(at, SignExtended(value));
                               });
        } else if constexpr (Kind == fkPackedUInt32) {
            return WritePacked(ProtoBuf, cursor, tag, message.*member.uint32s,
                               &TProtoBufOutput::PutSignExtendedVarint32);
        } else if constexpr (Kind == fkPackedUInt64) {
            return WritePacked(ProtoBuf, cursor, tag, message.*member.uint64s,
                               &TProtoBufOutput::PutVarint);
        } else {
            static_assert(Kind == fkRepeatedString);
            // Every entry is written, empty ones included.
            const std::vector<std::string>& texts = message.*member.texts;
            for (auto text = texts.rbegin(); text != texts.rend(); ++text) {
                cursor = WriteLengthDelimited(ProtoBuf, cursor, tag, text->data(), text->size());
            }
            return cursor;
        }
    }

    // Within reserved room; 0 is not written. Inlined, so the tag is put as
    // a constant.
    [[gnu::always_inline]] static TCursor PutVarintField(TCursor cursor, const TWireTag& tag,
                                                         std::uint64_t value) {
        if (value != 0) {
            cursor = TProtoBufOutput::PutTag(TProtoBufOutput::PutVarint(cursor, value), tag);
        }
        return cursor;
    }

    static TCursor WriteLengthDelimited(TProtoBufOutput& ProtoBuf, TCursor cursor,
                                        const TWireTag& tag, const void* data, std::size_t size) {
        cursor = ProtoBuf.Reserve(cursor, size + TProtoBufOutput::kMaxTaggedVarintBytes);
        cursor = TProtoBufOutput::PutVarint(TProtoBufOutput::PutBytes(cursor, data, size), size);
        return TProtoBufOutput::PutTag(cursor, tag);
    }

    // All elements in one payload, each as `putValue` writes it; nothing for
    // an empty list.
    template <class V, class PutValue>
    static TCursor WritePacked(TProtoBufOutput& ProtoBuf, TCursor cursor, const TWireTag& tag,
                               const std::vector<V>& list, PutValue putValue) {
        if (list.empty()) {
            return cursor;
        }
        cursor = ProtoBuf.Reserve(
            cursor, (list.size() + 1) * TProtoBufOutput::kMaxVarintBytes + sizeof tag.bytes);
        const TCursor payloadEnd = cursor;
        for (auto value = list.rbegin(); value != list.rend(); ++value) {
            cursor = putValue(cursor, *value);
        }
        cursor = TProtoBufOutput::PutVarint(cursor, static_cast<std::size_t>(payloadEnd - cursor));
        return TProtoBufOutput::PutTag(cursor, tag);
    }
};

// The table of a message class: MessageTable<kFields>("TActorAttr").
template <const auto& Fields>
consteval TMessageTable MessageTable(const char* className) {
    return TMessageTable(className, Fields, &TTableWriter::WriteFields<Fields>);
}

}  // namespace olvek::records
