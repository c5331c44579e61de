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

struct TField {
    std::int32_t number;
    const char* name;
    TFieldKind kind;
    // The member in a message of the table's class: a TAbstractProtoBufClass*
    // for fkMessage, a TProtoBufClassListBase* for fkRepeatedMessage, else a
    // pointer to the member's own type.
    void* (*member)(TAbstractProtoBufClass& message);
    const void* (*constMember)(const TAbstractProtoBufClass& message);
};

// The fields of one message class, in the order they are written, with a
// lookup by field number for reading.
class TMessageTable {
public:
    static constexpr std::int32_t kMaxFieldNumber = 127;

    template <std::size_t N>
    consteval TMessageTable(const char* className, const std::array<TField, N>& fields)
        : FClassName(className), FFields(fields) {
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

template <class Base, class V>
using TWithConstOf = std::conditional_t<std::is_const_v<V>, const Base, Base>;

// The member's address as the table hands it out (see TField::member).
template <class V>
auto* Erase(V* member) {
    using Plain = std::remove_const_t<V>;
    if constexpr (std::is_base_of_v<TAbstractProtoBufClass, Plain>) {
        return static_cast<TWithConstOf<TAbstractProtoBufClass, V>*>(member);
    } else if constexpr (kIsClassList<Plain>) {
        return static_cast<TWithConstOf<TProtoBufClassListBase, V>*>(member);
    } else {
        return member;
    }
}

template <auto Member>
struct TMemberAccess;

template <class Owner, class V, V Owner::*Member>
struct TMemberAccess<Member> {
    using Value = V;
    static void* Get(TAbstractProtoBufClass& message) {
        return Erase(&(static_cast<Owner&>(message).*Member));
    }
    static const void* GetConst(const TAbstractProtoBufClass& message) {
        return Erase(&(static_cast<const Owner&>(message).*Member));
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
    return TField{number, name, kind, &Access::Get, &Access::GetConst};
}

}  // namespace olvek::records
