#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

#include "records/ProtoBufWire.h"

namespace olvek::records {

class TMessageTable;
class TTableWriter;

// A set of field flags, one byte.
using TFieldState = std::uint8_t;
inline constexpr TFieldState fsRequired = 1;
inline constexpr TFieldState fsHasValue = 2;

// The field states of one message: a dictionary from field number to
// TFieldState. Numbers 0..127 (every field of our records) are kept in bit
// sets inside the message, so marking a field as loaded never allocates.
class TFieldStates {
public:
    TFieldState Get(std::int32_t fieldNumber) const;
    void Add(std::int32_t fieldNumber, TFieldState states);
    void AddHasValue(std::int32_t fieldNumber) {
        if (IsInline(fieldNumber)) {
            FHasValue[WordOf(fieldNumber)] |= BitOf(fieldNumber);
        } else {
            Add(fieldNumber, fsHasValue);
        }
    }
    void ClearHasValue();
    // True when every field flagged fsRequired also has fsHasValue.
    bool RequiredFieldsHaveValues() const {
        return (FRequired[0] & ~FHasValue[0]) == 0 && (FRequired[1] & ~FHasValue[1]) == 0 &&
               (FOtherNumbers.empty() || OtherNumbersHaveValues());
    }

private:
    static constexpr std::int32_t kInlineNumbers = 128;
    static bool IsInline(std::int32_t n) {
        return static_cast<std::uint32_t>(n) < static_cast<std::uint32_t>(kInlineNumbers);
    }
    // The word and the bit of an inline number in the bit sets.
    static std::size_t WordOf(std::int32_t n) { return static_cast<std::uint32_t>(n) / 64; }
    static std::uint64_t BitOf(std::int32_t n) {
        return std::uint64_t{1} << (static_cast<std::uint32_t>(n) % 64);
    }
    bool OtherNumbersHaveValues() const;

    std::array<std::uint64_t, 2> FRequired{};
    std::array<std::uint64_t, 2> FHasValue{};
    std::vector<std::pair<std::int32_t, TFieldState>> FOtherNumbers;
};

// Base of every record message. A message class holds its fields as public
// members and describes them in a static table (number, name, kind, member)
// that it hands out through Table(); one generic reader walks that table
// while loading, and one generic writer (TTableWriter) walks it while
// compiling, so a message class is just its members and its table.
//
// Load rules: a load merges into the message as it is. Fields the input does
// not carry keep their values, a repeated scalar ends with its last value,
// nested messages load into the existing object and lists are appended to.
// A zero tag ends the load; fields the class does not know are skipped and
// not kept. Save writes the fields in table order.
class TAbstractProtoBufClass {
public:
    virtual ~TAbstractProtoBufClass() = default;

    // Clears fsHasValue of every field; called at the start of each load.
    virtual void ResetLoadedMarks();
    // Called at the end of each successful load.
    virtual void LoadCompleted() {}
    virtual bool AllRequiredFieldsValid() const;
    // The field table of the message's class.
    virtual const TMessageTable& Table() const = 0;

    // Loads from the reader's position to its end.
    void LoadFromBuf(TProtoBufInput& ProtoBuf);
    // Loads `Size` bytes at `Mem`; with `OwnsMem` from a private copy of them.
    void LoadFromMem(const void* Mem, std::int32_t Size, bool OwnsMem = false);
    // Loads the bytes from the stream's position to its end.
    void LoadFromStream(std::istream& Stream);
    void SaveToBuf(TProtoBufOutput& ProtoBuf) const;
    // Writes the message's bytes at the stream's position.
    void SaveToStream(std::ostream& Stream) const;
    TBytes SaveToBytes() const;
    // Copies another message of the same class by saving and loading it, so
    // the copy follows the load rules (merged into this one, lists appended).
    void Assign(const TAbstractProtoBufClass& ProtoBuf);

    TFieldState FieldStateOf(std::int32_t fieldNumber) const {
        return FFieldStates.Get(fieldNumber);
    }
    void AddFieldStates(std::int32_t fieldNumber, TFieldState states) {
        FFieldStates.Add(fieldNumber, states);
    }
    void MarkFieldLoaded(std::int32_t fieldNumber) { FFieldStates.AddHasValue(fieldNumber); }

    // Appends `message` as a length-delimited field, even when it writes nothing.
    static void WriteNestedMessage(const TAbstractProtoBufClass& message, std::int32_t fieldNumber,
                                   TProtoBufOutput& ProtoBuf);

protected:
    TAbstractProtoBufClass() = default;
    TAbstractProtoBufClass(TAbstractProtoBufClass&&) noexcept = default;
    TAbstractProtoBufClass& operator=(TAbstractProtoBufClass&&) noexcept = default;

private:
    // Reads the value of the field whose tag was just read; false (nothing
    // read) for a field the table does not know.
    bool ReadField(const TMessageTable& table, TProtoBufInput& ProtoBuf, std::int32_t fieldNumber,
                   std::int32_t wireType);
    // Writes all fields back to front (see TProtoBufOutput): the last field
    // of the table first, so the bytes read in table order.
    TProtoBufOutput::TCursor WriteFields(TProtoBufOutput& ProtoBuf,
                                         TProtoBufOutput::TCursor cursor) const;
    // Writes `message` back to front, then its length and `tag` before it.
    // Always inlined: the table writers pay no call per nested message, and
    // the compiler's budget for inlining elsewhere does not decide it.
    [[gnu::always_inline]] static TProtoBufOutput::TCursor WriteNested(
        const TAbstractProtoBufClass& message, const TWireTag& tag, TProtoBufOutput& ProtoBuf,
        TProtoBufOutput::TCursor cursor) {
        const std::size_t payloadEnd = ProtoBuf.Written(cursor);
        cursor = message.WriteFields(ProtoBuf, cursor);
        const std::size_t payloadSize = ProtoBuf.Written(cursor) - payloadEnd;
        cursor = ProtoBuf.Reserve(cursor, TProtoBufOutput::kMaxTaggedVarintBytes);
        return TProtoBufOutput::PutTag(TProtoBufOutput::PutVarint(cursor, payloadSize), tag);
    }

    template <class T>
    friend class TProtoBufClassList;
    friend class TTableWriter;

    TFieldStates FFieldStates;
};

// The list interface a message's table reaches its repeated-message fields by.
class TProtoBufClassListBase {
public:
    // When the reader's last tag is `FieldNum` with wire type 2, loads one
    // element from the payload and appends it; otherwise reads nothing and
    // yields false. An element that fails to load is destroyed; the failure
    // propagates and the elements before it stay.
    virtual bool AddFromBuf(TProtoBufInput& ProtoBuf, std::int32_t FieldNum) = 0;
    // Appends each element as a nested message with the given field number.
    void SaveToBuf(TProtoBufOutput& ProtoBuf, std::int32_t FieldNumForItems) const {
        ProtoBuf.EndMessage(WriteItems(ProtoBuf, ProtoBuf.BeginMessage(),
                                       TWireTag(FieldNumForItems, wtLengthDelimited)));
    }
    virtual std::size_t Count() const = 0;

protected:
    friend class TTableWriter;

    // Writes the elements back to front (the last element first), each as a
    // nested message with the given tag.
    virtual TProtoBufOutput::TCursor WriteItems(TProtoBufOutput& ProtoBuf,
                                                TProtoBufOutput::TCursor cursor,
                                                const TWireTag& tag) const = 0;

    TProtoBufClassListBase() = default;
    TProtoBufClassListBase(TProtoBufClassListBase&&) noexcept = default;
    TProtoBufClassListBase& operator=(TProtoBufClassListBase&&) noexcept = default;
    ~TProtoBufClassListBase() = default;
};

// An ordered list of messages that owns its elements.
template <class T>
class TProtoBufClassList final : public TProtoBufClassListBase {
public:
    using value_type = T;

    std::size_t Count() const override { return FItems.size(); }
    T& operator[](std::size_t index) { return FItems[index]; }
    const T& operator[](std::size_t index) const { return FItems[index]; }
    auto begin() { return FItems.begin(); }
    auto end() { return FItems.end(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    // Appends a fresh element and returns it.
    T& Add() { return FItems.emplace_back(); }
    T& Add(T item) { return FItems.emplace_back(std::move(item)); }
    void Delete(std::size_t index) {
        FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void Clear() { FItems.clear(); }

    bool AddFromBuf(TProtoBufInput& ProtoBuf, std::int32_t FieldNum) override {
        if (ProtoBuf.LastTag() != MakeTag(FieldNum, wtLengthDelimited)) {
            return false;
        }
        if (FItems.size() == FItems.capacity()) {
            // Room for the elements that follow in a row, at least doubled,
            // so elements (large ones hold many members) are seldom moved.
            const std::size_t run = ProtoBuf.CountPayloadRun(ProtoBuf.LastTag());
            FItems.reserve(std::max(FItems.size() + run, 2 * FItems.size()));
        }
        TProtoBufInput payload = ProtoBuf.ReadSubProtoBufInput();
        T& item = FItems.emplace_back();
        try {
            item.LoadFromBuf(payload);
        } catch (...) {
            FItems.pop_back();
            throw;
        }
        return true;
    }

protected:
    TProtoBufOutput::TCursor WriteItems(TProtoBufOutput& ProtoBuf, TProtoBufOutput::TCursor cursor,
                                        const TWireTag& tag) const override {
        for (auto item = FItems.rbegin(); item != FItems.rend(); ++item) {
            cursor = TAbstractProtoBufClass::WriteNested(*item, tag, ProtoBuf, cursor);
        }
        return cursor;
    }

private:
    std::vector<T> FItems;
};

}  // namespace olvek::records
