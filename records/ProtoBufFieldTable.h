#pragma once

// The field tables of the record messages: how each message class describes
// its fields to the generic reader and writer of TAbstractProtoBufClass.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "records/uAbstractProtoBufClasses.h"

namespace olvek::records {

// How a field is stored on the wire; the member's type follows from it.
enum TFieldKind : std::uint8_t {
    fkInt32,            // std::int32_t, varint sign-extended to 64 bits
    fkUInt32,           // std::uint32_t, varint of the bit pattern sign-extended to 64 bits
    fkInt64,            // std::int64_t
    fkUInt64,           // std::uint64_t
    fkBool,             // bool
    fkDouble,           // double, 8 bytes little-endian
    fkString,           // std::string holding UTF-8
    fkBytes,            // TBytes, written even when empty
    fkMessage,          // a nested message member, written even when empty
    fkRepeatedMessage,  // TProtoBufClassList<T>, one nested message per element
    fkPackedInt32,      // std::vector<std::int32_t>, one packed payload
    fkPackedUInt32,     // std::vector<std::uint32_t>, one packed payload
    fkPackedUInt64,     // std::vector<std::uint64_t>, one packed payload
    fkRepeatedString,   // std::vector<std::string>, one string per element
};

using TBase = TAbstractProtoBufClass;

// Nested messages and lists are reached through their owner's accessor
// functions, as their own base class.
struct TNestedMessageAccess {
    TAbstractProtoBufClass& (*get)(TAbstractProtoBufClass& owner);
    const TAbstractProtoBufClass& (*getConst)(const TAbstractProtoBufClass& owner);
};

struct TClassListAccess {
    TProtoBufClassListBase& (*get)(TAbstractProtoBufClass& owner);
    const TProtoBufClassListBase& (*getConst)(const TAbstractProtoBufClass& owner);
};

// The member of a field, by kind. Plain members are pointers to members of
// the owner converted to the base class, valid on objects of the owner's
// class (whose table it is).
union TFieldMember {
    constexpr TFieldMember(std::int32_t TBase::*p) : int32(p) {}
    constexpr TFieldMember(std::uint32_t TBase::*p) : uint32(p) {}
    constexpr TFieldMember(std::int64_t TBase::*p) : int64(p) {}
    constexpr TFieldMember(std::uint64_t TBase::*p) : uint64(p) {}
    constexpr TFieldMember(bool TBase::*p) : boolean(p) {}
    constexpr TFieldMember(double TBase::*p) : real(p) {}
    constexpr TFieldMember(std::string TBase::*p) : text(p) {}
    constexpr TFieldMember(TBytes TBase::*p) : bytes(p) {}
    constexpr TFieldMember(TNestedMessageAccess a) : message(a) {}
    constexpr TFieldMember(TClassListAccess a) : list(a) {}
    constexpr TFieldMember(std::vector<std::int32_t> TBase::*p) : int32s(p) {}
    constexpr TFieldMember(std::vector<std::uint32_t> TBase::*p) : uint32s(p) {}
    constexpr TFieldMember(std::vector<std::uint64_t> TBase::*p) : uint64s(p) {}
    constexpr TFieldMember(std::vector<std::string> TBase::*p) : texts(p) {}

    std::int32_t TBase::*int32;
    std::uint32_t TBase::*uint32;
    std::int64_t TBase::*int64;
    std::uint64_t TBase::*uint64;
    bool TBase::*boolean;
    double TBase::*real;
    std::string TBase::*text;
    TBytes TBase::*bytes;
    TNestedMessageAccess message;
    TClassListAccess list;
    std::vector<std::int32_t> TBase::*int32s;
    std::vector<std::uint32_t> TBase::*uint32s;
    std::vector<std::uint64_t> TBase::*uint64s;
    std::vector<std::string> TBase::*texts;
};

constexpr std::int32_t WireTypeOf(TFieldKind kind) {
    switch (kind) {
        case fkInt32:
        case fkUInt32:
        case fkInt64:
        case fkUInt64:
        case fkBool:
            return wtVarint;
        case fkDouble:
            return wtFixed64;
        default:
            return wtLengthDelimited;
    }
}

struct TField {
    constexpr TField(std::int32_t number, const char* name, TFieldKind kind, TFieldMember member)
        : number(number), name(name), kind(kind), member(member), tag(number, WireTypeOf(kind)) {}

    std::int32_t number;
    const char* name;
    TFieldKind kind;
    TFieldMember member;
    // The field's tag as written, with the wire type of its kind.
    TWireTag tag;
};

// Writes a message's fields back to front in front of the cursor and returns
// the new cursor (see TProtoBufOutput); made from the table by the generic
// writer, TTableWriter.
using TWriteFields = TProtoBufOutput::TCursor (*)(const TAbstractProtoBufClass& message,
                                                  TProtoBufOutput& ProtoBuf,
                                                  TProtoBufOutput::TCursor cursor);

// The fields of one message class, in the order they are written, with a
// lookup by field number for reading and the writer made from them. Made by
// MessageTable<Fields> (records/ProtoBufTableWriter.h).
class TMessageTable {
public:
    static constexpr std::int32_t kMaxFieldNumber = 127;

    template <std::size_t N>
    consteval TMessageTable(const char* className, const std::array<TField, N>& fields,
                            TWriteFields writeFields)
        : FClassName(className), FFields(fields), FWriteFields(writeFields) {
        for (std::size_t i = 0; i < N; ++i) {
            const std::int32_t number = fields[i].number;
            if (number < 1 || number > kMaxFieldNumber) {
                throw "field numbers of a record table run from 1 to 127";
            }
            if (FSlotByNumber[static_cast<std::size_t>(number)] != 0) {
                throw "a field number occurs twice in a record table";
            }
            FSlotByNumber[static_cast<std::size_t>(number)] = static_cast<std::uint8_t>(i + 1);
        }
    }

    const char* ClassName() const { return FClassName; }
    std::span<const TField> Fields() const { return FFields; }
    TProtoBufOutput::TCursor WriteFields(const TAbstractProtoBufClass& message,
                                         TProtoBufOutput& ProtoBuf,
                                         TProtoBufOutput::TCursor cursor) const {
        return FWriteFields(message, ProtoBuf, cursor);
    }
    // The field with this number, or nullptr when the class does not know it.
    const TField* Find(std::int32_t number) const {
        if (number < 0 || number > kMaxFieldNumber) {
            return nullptr;
        }
        const std::uint8_t slot = FSlotByNumber[static_cast<std::size_t>(number)];
        return slot == 0 ? nullptr : &FFields[slot - 1u];
    }

private:
    const char* FClassName;
    std::span<const TField> FFields;
    TWriteFields FWriteFields;
    // Index + 1 of each field number's entry; 0 for unknown numbers.
    std::array<std::uint8_t, kMaxFieldNumber + 1> FSlotByNumber{};
};

namespace field_table_detail {

template <class T>
inline constexpr bool kIsClassList = false;
template <class T>
inline constexpr bool kIsClassList<TProtoBufClassList<T>> = true;

template <class V>
consteval TFieldKind KindOfMember() {
    if constexpr (std::is_same_v<V, std::int32_t>) {
        return fkInt32;
    } else if constexpr (std::is_same_v<V, std::uint32_t>) {
        return fkUInt32;
    } else if constexpr (std::is_same_v<V, std::int64_t>) {
        return fkInt64;
    } else if constexpr (std::is_same_v<V, std::uint64_t>) {
        return fkUInt64;
    } else if constexpr (std::is_same_v<V, bool>) {
        return fkBool;
    } else if constexpr (std::is_same_v<V, double>) {
        return fkDouble;
    } else if constexpr (std::is_same_v<V, std::string>) {
        return fkString;
    } else if constexpr (std::is_same_v<V, TBytes>) {
        return fkBytes;
    } else if constexpr (std::is_base_of_v<TAbstractProtoBufClass, V>) {
        return fkMessage;
    } else if constexpr (kIsClassList<V>) {
        return fkRepeatedMessage;
    } else if constexpr (std::is_same_v<V, std::vector<std::int32_t>>) {
        return fkPackedInt32;
    } else if constexpr (std::is_same_v<V, std::vector<std::uint32_t>>) {
        return fkPackedUInt32;
    } else if constexpr (std::is_same_v<V, std::vector<std::uint64_t>>) {
        return fkPackedUInt64;
    } else {
        static_assert(std::is_same_v<V, std::vector<std::string>>, "no field kind for this type");
        return fkRepeatedString;
    }
}

template <auto Member>
struct TMemberAccess;

template <class Owner, class V, V Owner::*Member>
struct TMemberAccess<Member> {
    using Value = V;

    static TAbstractProtoBufClass& Message(TAbstractProtoBufClass& owner) {
        return static_cast<Owner&>(owner).*Member;
    }
    static const TAbstractProtoBufClass& ConstMessage(const TAbstractProtoBufClass& owner) {
        return static_cast<const Owner&>(owner).*Member;
    }
    static TProtoBufClassListBase& List(TAbstractProtoBufClass& owner) {
        return static_cast<Owner&>(owner).*Member;
    }
    static const TProtoBufClassListBase& ConstList(const TAbstractProtoBufClass& owner) {
        return static_cast<const Owner&>(owner).*Member;
    }

    static constexpr TFieldMember FieldMember() {
        if constexpr (std::is_base_of_v<TAbstractProtoBufClass, V>) {
            return TNestedMessageAccess{&Message, &ConstMessage};
        } else if constexpr (kIsClassList<V>) {
            return TClassListAccess{&List, &ConstList};
        } else {
            return static_cast<V TBase::*>(Member);
        }
    }
};

}  // namespace field_table_detail

// One table entry: Field<&TActorAttr::attrType>(1, "attrType", fkUInt32).
// The kind must match the member's type; a mismatch does not compile.
template <auto Member>
consteval TField Field(std::int32_t number, const char* name, TFieldKind kind) {
    using Access = field_table_detail::TMemberAccess<Member>;
    if (kind != field_table_detail::KindOfMember<typename Access::Value>()) {
        throw "the field kind does not match the member's type";
    }
    return TField(number, name, kind, Access::FieldMember());
}

}  // namespace olvek::records
