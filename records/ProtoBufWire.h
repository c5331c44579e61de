#pragma once

#include <cstddef>
#include <cstdint>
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
    void ReadString(std::string& text);
    void ReadBytes(TBytes& bytes);
    // The number of varints that end in the rest of the buffer (bytes below
    // 0x80): the element count of a packed payload.
    std::size_t RemainingVarintCount() const;
    // A reader over the next length-delimited payload; this reader moves past it.
    TProtoBufInput ReadSubProtoBufInput();

private:
    TProtoBufInput(const std::uint8_t* begin, const std::uint8_t* end);

    std::uint64_t ReadLongVarint();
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

// Appends the protocol buffer wire format to a growing buffer.
class TProtoBufOutput {
public:
    static constexpr std::size_t kMaxVarintBytes = 10;

    void WriteTag(std::int32_t fieldNumber, std::int32_t wireType) {
        WriteRawVarint32(MakeTag(fieldNumber, wireType));
    }
    void WriteRawVarint32(std::uint32_t value) { WriteRawVarint64(value); }
    void WriteRawVarint64(std::uint64_t value) {
        Reserve(kMaxVarintBytes);
        PutVarint(value);
    }
    // A tag of one or two bytes, given as written, and a varint.
    void WriteTagAndVarint(const std::uint8_t* tag, std::size_t tagSize, std::uint64_t value) {
        Reserve(2 + kMaxVarintBytes);
        std::uint8_t* p = FCursor;
        p[0] = tag[0];
        p[1] = tag[1];
        FCursor = p + tagSize;
        PutVarint(value);
    }
    // The 32-bit value sign-extended to 64 bits, as the records store every
    // 32-bit integer: negative values and values from 2^31 take 10 bytes.
    void WriteSignExtendedVarint32(std::uint32_t value) {
        WriteRawVarint64(static_cast<std::uint64_t>(
            static_cast<std::int64_t>(static_cast<std::int32_t>(value))));
    }
    void WriteDouble(double value);
    void WriteRawBytes(const void* data, std::size_t count);
    // A tag of one or two bytes, given as written.
    void WriteTagBytes(const std::uint8_t* tag, std::size_t tagSize) {
        Reserve(2);
        std::uint8_t* p = FCursor;
        p[0] = tag[0];
        p[1] = tag[1];
        FCursor = p + tagSize;
    }

    // A length-delimited payload whose length is not known in advance:
    // BeginLengthDelimited reserves one byte for the length, the payload is
    // written, and EndLengthDelimited fills in the length (moving the payload
    // when the length needs more than one byte).
    std::size_t BeginLengthDelimited() {
        Reserve(1);
        *FCursor++ = 0;
        return Size() - 1;
    }
    void EndLengthDelimited(std::size_t lengthPosition) {
        const std::size_t length = Size() - lengthPosition - 1;
        if (length < 0x80) {
            FData[lengthPosition] = static_cast<std::uint8_t>(length);
        } else {
            WriteLongLength(lengthPosition, length);
        }
    }

    void Clear() { FCursor = FData.get(); }
    std::size_t Size() const { return static_cast<std::size_t>(FCursor - FData.get()); }
    const std::uint8_t* Data() const { return FData.get(); }
    TBytes Bytes() const { return TBytes(FData.get(), FCursor); }
    void SaveToStream(std::ostream& stream) const;

private:
    // Makes room for `count` more bytes at FCursor.
    void Reserve(std::size_t count) {
        if (static_cast<std::size_t>(FLimit - FCursor) < count) {
            Grow(count);
        }
    }
    // Works on a local copy of the cursor: byte stores may alias FCursor
    // itself, which would force a reload after every byte.
    void PutVarint(std::uint64_t value) {
        std::uint8_t* p = FCursor;
        while (value >= 0x80) {
            *p++ = static_cast<std::uint8_t>(value | 0x80);
            value >>= 7;
        }
        *p++ = static_cast<std::uint8_t>(value);
        FCursor = p;
    }
    void Grow(std::size_t count);
    void WriteLongLength(std::size_t lengthPosition, std::size_t length);

    std::unique_ptr<std::uint8_t[]> FData;
    std::uint8_t* FCursor = nullptr;
    std::uint8_t* FLimit = nullptr;
};

}  // namespace olvek::records
