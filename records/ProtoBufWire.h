#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace olvek::records {

// Opaque byte arrays of the records, stored unchanged.
using TBytes = std::vector<std::uint8_t>;

// Wire types of the tags (the tag's low 3 bits).
enum TWireType : std::int32_t {
    wtVarint = 0,
    wtFixed64 = 1,
    wtLengthDelimited = 2,
    wtStartGroup = 3,
    wtEndGroup = 4,
    wtFixed32 = 5,
};

// The continuation bit of each byte of a word of varint bytes.
inline constexpr std::uint64_t kVarintContinuationBits = 0x8080808080808080u;

constexpr std::uint32_t MakeTag(std::int32_t fieldNumber, std::int32_t wireType) {
    return static_cast<std::uint32_t>(fieldNumber) << 3 | static_cast<std::uint32_t>(wireType);
}

// Reads the protocol buffer wire format from a range of memory. The reader
// either views the caller's memory or holds its own copy of it; sub-readers
// over nested payloads view the same memory and never copy. Every read checks
// the end of the range: malformed input fails with EProtoBufError and never
// reads past the buffer.
class TProtoBufInput {
public:
    // Views `size` bytes at `data`; with `ownsMem` it first takes a copy, so
    // the caller's memory may change while the reader lives.
    TProtoBufInput(const void* data, std::size_t size, bool ownsMem = false);
    // Takes over `bytes` as its own buffer.
    explicit TProtoBufInput(TBytes bytes);

    TProtoBufInput(const TProtoBufInput&) = delete;
    TProtoBufInput& operator=(const TProtoBufInput&) = delete;

    // The next tag, or 0 at the end of the buffer. A zero tag in the data
    // also yields 0, which ends every load.
    std::uint32_t ReadTag() {
        FLastTag = AtEnd() ? 0 : ReadRawVarint32();
        return FLastTag;
    }
    std::uint32_t LastTag() const { return FLastTag; }
    std::size_t Position() const { return static_cast<std::size_t>(FPos - FBegin); }
    std::size_t Size() const { return static_cast<std::size_t>(FEnd - FBegin); }
    bool AtEnd() const { return FPos == FEnd; }

    // Skips the value of a field the message does not know, by the tag's
    // wire type.
    void SkipField(std::uint32_t tag);

    // The low 32 bits of a varint.
    std::uint32_t ReadRawVarint32() { return static_cast<std::uint32_t>(ReadRawVarint64()); }
    std::uint64_t ReadRawVarint64() {
        // One- and two-byte varints (most values and tags) inline.
        if (FPos != FEnd && FPos[0] < 0x80) {
            return *FPos++;
        }
        if (FEnd - FPos >= 2 && FPos[1] < 0x80) {
            const std::uint64_t value = (FPos[0] & 0x7Fu) | static_cast<std::uint64_t>(FPos[1])
                                                                << 7;
            FPos += 2;
            return value;
        }
        return ReadLongVarint();
    }
    bool ReadBoolean() { return ReadRawVarint64() != 0; }
    double ReadDouble();
    void ReadString(std::string& text) {
        std::size_t length;
        if (const std::uint8_t* start = TakeShortPayload(length)) {
            // Cheaper than assign(), which allows for the source lying in the text.
            text.clear();
            text.append(reinterpret_cast<const char*>(start), length);
            return;
        }
        ReadLongString(text);
    }
    void ReadBytes(TBytes& bytes);
    // The number of varints that end in the rest of the buffer (bytes below
    // 0x80): the element count of a packed payload.
    std::size_t RemainingVarintCount() const;
    // The number of length-delimited payloads in a row from the position,
    // which follows the tag `tag`: the one at the position and each next one
    // behind the same tag. A repeated field is written as such a run, so this
    // is the count of elements to make room for. Reads nothing and never
    // fails: counting stops at the first thing that is not a whole payload.
    std::size_t CountPayloadRun(std::uint32_t tag) const;
    // A reader over the next length-delimited payload; this reader moves past it.
    TProtoBufInput ReadSubProtoBufInput() {
        std::size_t length;
        if (const std::uint8_t* start = TakeShortPayload(length)) {
            return TProtoBufInput(start, start + length);
        }
        return ReadLongSubProtoBufInput();
    }

private:
    TProtoBufInput(const std::uint8_t* begin, const std::uint8_t* end)
        : FBegin(begin), FPos(begin), FEnd(end) {}

    // Most texts and nested payloads are shorter than 128 bytes: their length
    // is one byte. When the next payload is such a one and lies within the
    // buffer, moves past it and yields its start, else reads nothing and
    // yields nullptr (the caller takes the general way, which also fails).
    const std::uint8_t* TakeShortPayload(std::size_t& length) {
        if (FPos == FEnd || FPos[0] >= 0x80 || static_cast<std::size_t>(FEnd - FPos) <= FPos[0]) {
            return nullptr;
        }
        length = FPos[0];
        const std::uint8_t* start = FPos + 1;
        FPos = start + length;
        return start;
    }
    void ReadLongString(std::string& text);
    TProtoBufInput ReadLongSubProtoBufInput();

    std::uint64_t ReadLongVarint();
    // A varint that may run past the end of the buffer, byte by byte.
    std::uint64_t ReadVarintNearEnd();
    // The length before a payload, as the signed 32-bit value it is on the
    // wire; `negativeText` is the failure for a negative one.
    std::size_t ReadLength(const char* negativeText);
    const std::uint8_t* Take(std::size_t count, const char* pastEndText);

    TBytes FOwnedCopy;
    const std::uint8_t* FBegin;
    const std::uint8_t* FPos;
    const std::uint8_t* FEnd;
    std::uint32_t FLastTag = 0;
};

// A tag as written, kept right-aligned in eight bytes so that it is put in
// front of written bytes with one store. Tags of field numbers up to 2^29 - 1
// take at most five bytes.
struct TWireTag {
    constexpr TWireTag(std::int32_t fieldNumber, std::int32_t wireType) {
        std::uint8_t varint[5] = {};
        std::uint32_t rest = MakeTag(fieldNumber, wireType);
        while (rest >= 0x80) {
            varint[size++] = static_cast<std::uint8_t>(rest | 0x80);
            rest >>= 7;
        }
        varint[size++] = static_cast<std::uint8_t>(rest);
        for (std::uint8_t i = 0; i < size; ++i) {
            bytes[sizeof bytes - size + i] = varint[i];
        }
    }

    std::uint8_t bytes[8] = {};
    std::uint8_t size = 0;
};

static_assert(std::endian::native == std::endian::little,
              "doubles and varint words are copied as little-endian bytes");

// Collects the bytes of saved messages.
//
// A message is written back to front, its last field first: a nested payload
// is complete before its length and tag are put in front of it, so every
// length is known when it is needed, and no payload is sized in advance or
// moved afterwards. From BeginMessage to EndMessage the message's bytes grow
// down from the end of the buffer; EndMessage appends them to the bytes
// collected before (without moving them when there were none).
//
// The writer of a message keeps its position, the first byte written so far,
// in a local cursor that it passes along; each Put writes in front of the
// cursor and returns the new one. Puts do not check the room: the caller
// makes it with Reserve first, for one value or for several. A position that
// must outlive a Reserve is kept as Written(cursor), which growth preserves.
class TProtoBufOutput {
public:
    using TCursor = std::uint8_t*;

    static constexpr std::size_t kMaxVarintBytes = 10;
    // Room for a tag and a varint.
    static constexpr std::size_t kMaxTaggedVarintBytes = sizeof TWireTag::bytes + kMaxVarintBytes;

    void Clear() { FHead = FTail = FData.get(); }
    std::size_t Size() const { return static_cast<std::size_t>(FTail - FHead); }
    const std::uint8_t* Data() const { return FHead; }
    TBytes Bytes() const { return TBytes(FHead, FTail); }
    void SaveToStream(std::ostream& stream) const;

    TCursor BeginMessage() { return FEnd; }
    void EndMessage(TCursor cursor);
    // The bytes written since BeginMessage.
    std::size_t Written(TCursor cursor) const { return static_cast<std::size_t>(FEnd - cursor); }

    // Makes room for `count` more bytes in front of the cursor; the cursor
    // moves when the buffer grows.
    TCursor Reserve(TCursor cursor, std::size_t count) {
        if (static_cast<std::size_t>(cursor - FTail) >= count) [[likely]] {
            return cursor;
        }
        return Grow(cursor, count);
    }

    // Takes 8 bytes of room, as does every varint.
    static TCursor PutTag(TCursor cursor, const TWireTag& tag) {
        std::memcpy(cursor - sizeof tag.bytes, tag.bytes, sizeof tag.bytes);
        return cursor - tag.size;
    }
    // Always inlined: left to its budget, the compiler calls it from most
    // table writers, once for every number and length written.
    [[gnu::always_inline]] static TCursor PutVarint(TCursor cursor, std::uint64_t value) {
        if (value < 0x80) {
            *--cursor = static_cast<std::uint8_t>(value);
            return cursor;
        }
        if (value < 0x4000) {
            cursor -= 2;
            cursor[0] = static_cast<std::uint8_t>(value | 0x80);
            cursor[1] = static_cast<std::uint8_t>(value >> 7);
            return cursor;
        }
        return PutLongVarint(cursor, value);
    }
    // The 32-bit value sign-extended to 64 bits, as the records store every
    // 32-bit integer: negative values and values from 2^31 take 10 bytes.
    static TCursor PutSignExtendedVarint32(TCursor cursor, std::uint32_t value) {
        return PutVarint(cursor, static_cast<std::uint64_t>(
                                     static_cast<std::int64_t>(static_cast<std::int32_t>(value))));
    }
    static TCursor PutBytes(TCursor cursor, const void* data, std::size_t count) {
        cursor -= count;
        if (count != 0) {
            std::memcpy(cursor, data, count);
        }
        return cursor;
    }

    static constexpr std::size_t VarintSize(std::uint64_t value) {
        // 7 bits per byte: (bits * 9 + 64) / 64 rounds bits / 7 up, for 1..64 bits.
        return (static_cast<std::size_t>(std::bit_width(value | 1)) * 9 + 64) / 64;
    }

private:
    // The low 56 bits as eight 7-bit groups, one in each byte of the word,
    // the lowest group in the lowest byte.
    static constexpr std::uint64_t SpreadSevenBitGroups(std::uint64_t value) {
        std::uint64_t x = value & 0x00FFFFFFFFFFFFFFu;
        x = (x & 0x000000000FFFFFFFu) | (x & 0x00FFFFFFF0000000u) << 4;  // 28 bits per half
        x = (x & 0x00003FFF00003FFFu) | (x & 0x0FFFC0000FFFC000u) << 2;  // 14 bits per quarter
        return (x & 0x007F007F007F007Fu) | (x & 0x3F803F803F803F80u) << 1;
    }

    // A varint of three bytes or more, without a loop over its bytes: up to
    // eight bytes are one word stored to end at the cursor (its zero high
    // bytes land in the room in front), longer ones add a byte or two.
    static TCursor PutLongVarint(TCursor cursor, std::uint64_t value) {
        const std::size_t size = VarintSize(value);
        std::uint64_t word = SpreadSevenBitGroups(value);
        if (size <= sizeof word) {
            word |= kVarintContinuationBits >> (8 * (sizeof word + 1 - size));
            word <<= 8 * (sizeof word - size);
            std::memcpy(cursor - sizeof word, &word, sizeof word);
            return cursor - size;
        }
        cursor -= size;
        word |= kVarintContinuationBits;
        std::memcpy(cursor, &word, sizeof word);
        const auto high = static_cast<std::uint8_t>(value >> 56);
        if (size == kMaxVarintBytes) {
            cursor[8] = high | 0x80;
            cursor[9] = 1;
        } else {
            cursor[8] = high;
        }
        return cursor;
    }

    TCursor Grow(TCursor cursor, std::size_t count);

    std::unique_ptr<std::uint8_t[]> FData;
    // The collected bytes.
    std::uint8_t* FHead = nullptr;
    std::uint8_t* FTail = nullptr;
    // The end of the buffer, where the message being written ends.
    std::uint8_t* FEnd = nullptr;
};

}  // namespace olvek::records
