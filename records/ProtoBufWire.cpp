/*
 * Reads record bytes with TProtoBufInput, and holds the parts of TProtoBufOutput that grow its
 * buffer, gather finished messages and save them. The input reads forward from FPos and never goes
 * past FEnd; every short, overlong or malformed input throws EProtoBufError with one of the fixed
 * texts below. The output writes each message back to front, so its bytes run from the cursor to
 * FEnd. EndMessage then appends them to the gathered run FHead..FTail, and SaveToStream writes
 * that run out.
 */
#include "records/ProtoBufWire.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "records/ProtoBufError.h"

namespace olvek::records {
namespace {

constexpr const char* kMalformedVarint = "Protocol buffer exception: malformed Varint";
constexpr const char* kNegativeSize = "Protocol buffer exception: negative Size";
constexpr const char* kEof = "Protocol buffer exception: eof encounterd";
constexpr const char* kTruncatedMessage = "Protocol buffer exception: truncated Message";
constexpr const char* kReadBytesNegative = "Protocol buffer exception: readBytes (size < 0)";
constexpr const char* kReadStringNegative = "Protocol buffer exception: readString (size < 0)";
constexpr const char* kInvalidWireType =
    "Protocol buffer exception: TProtoBufInput.skipField: invalidWireType";

// A varint holds at most 64 bits in 10 bytes of 7 bits each.
constexpr int kMaxVarintBytes = static_cast<int>(TProtoBufOutput::kMaxVarintBytes);

// The inverse of TProtoBufOutput's spreading: the 7-bit groups in the low
// bits of the eight bytes of a word (continuation bits clear), packed into
// 56 bits, the lowest byte's group lowest.
constexpr std::uint64_t GatherSevenBitGroups(std::uint64_t x) {
    // Example: varint bytes 81 01 become the word 0x0101 once continuation bits are cleared; this
    // step gives 0x01 | 0x100 >> 1 = 0x81, which is 129.
    x = (x & 0x007F007F007F007Fu) | (x & 0x7F007F007F007F00u) >> 1;  // 14 bits per quarter
    x = (x & 0x00003FFF00003FFFu) | (x & 0x3FFF00003FFF0000u) >> 2;  // 28 bits per half
    return (x & 0x000000000FFFFFFFu) | (x & 0x0FFFFFFF00000000u) >> 4;
}

}  // namespace

TProtoBufInput::TProtoBufInput(const void* data, std::size_t size, bool ownsMem) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Without ownsMem the caller's bytes are read in place and must outlive this input.
    if (ownsMem) {
        FOwnedCopy.assign(bytes, bytes + size);
        bytes = FOwnedCopy.data();
    }
    FBegin = FPos = bytes;
    FEnd = bytes + size;
}

TProtoBufInput::TProtoBufInput(TBytes bytes)
    : FOwnedCopy(std::move(bytes)),
      FBegin(FOwnedCopy.data()),
      FPos(FBegin),
      FEnd(FBegin + FOwnedCopy.size()) {}

std::uint64_t TProtoBufInput::ReadLongVarint() {
    // With fewer than ten bytes left, the eight-byte load and FPos[8] or FPos[9] could pass FEnd,
    // so the byte-by-byte path checks each byte.
    if (FEnd - FPos < kMaxVarintBytes) {
        return ReadVarintNearEnd();
    }
    // With room for the longest varint, its first eight bytes are one word:
    // the first byte without the continuation bit ends the varint.
    std::uint64_t word;
    std::memcpy(&word, FPos, sizeof word);
    // A set bit marks a byte with its top bit clear, which can end a varint.
    const std::uint64_t lastBytes = ~word & kVarintContinuationBits;
    if (lastBytes != 0) {
        // Keeps every bit up to the lowest ending byte, dropping the bytes after it. Example:
        // first byte 05 sets bit 7, giving a mask of 0xFF and a length of 7 / 8 + 1 = 1 byte.
        const std::uint64_t varintBits = lastBytes ^ (lastBytes - 1);
        FPos += static_cast<unsigned>(std::countr_zero(lastBytes)) / 8 + 1;
        return GatherSevenBitGroups(word & varintBits & ~kVarintContinuationBits);
    }
    // All eight bytes continue: they give 56 bits, the ninth adds bits 56 to 62, and a tenth byte
    // may supply only bit 63.
    std::uint64_t value = GatherSevenBitGroups(word & ~kVarintContinuationBits);
    value |= static_cast<std::uint64_t>(FPos[8] & 0x7F) << 56;
    if (FPos[8] < 0x80) {
        FPos += 9;
        return value;
    }
    if (FPos[9] >= 0x80) {
        throw EProtoBufError(kMalformedVarint);
    }
    value |= static_cast<std::uint64_t>(FPos[9]) << 63;
    FPos += 10;
    return value;
}

std::uint64_t TProtoBufInput::ReadVarintNearEnd() {
    std::uint64_t value = 0;
    // Ten bytes at most; a tenth byte with its top bit set throws malformed.
    for (int shift = 0; shift < 7 * kMaxVarintBytes; shift += 7) {
        if (FPos == FEnd) {
            throw EProtoBufError(kEof);
        }
        const std::uint8_t byte = *FPos++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) {
            return value;
        }
    }
    throw EProtoBufError(kMalformedVarint);
}

std::size_t TProtoBufInput::ReadLength(const char* negativeText) {
    // The raw value is taken as signed, so lengths of 0x80000000 and above throw the caller's
    // text.
    const auto length = static_cast<std::int32_t>(ReadRawVarint32());
    if (length < 0) {
        throw EProtoBufError(negativeText);
    }
    return static_cast<std::size_t>(length);
}

const std::uint8_t* TProtoBufInput::Take(std::size_t count, const char* pastEndText) {
    // Compared as an unsigned count, so a request larger than what is left throws before FPos
    // moves.
    if (static_cast<std::size_t>(FEnd - FPos) < count) {
        throw EProtoBufError(pastEndText);
    }
    const std::uint8_t* start = FPos;
    FPos += count;
    return start;
}

void TProtoBufInput::SkipField(std::uint32_t tag) {
    // The low three bits of the tag are the wire type; any other type throws.
    switch (static_cast<std::int32_t>(tag & 7)) {
        case wtVarint:
            ReadRawVarint64();
            return;
        case wtFixed64:
            Take(8, kTruncatedMessage);
            return;
        case wtLengthDelimited:
            Take(ReadLength(kNegativeSize), kTruncatedMessage);
            return;
        case wtFixed32:
            Take(4, kTruncatedMessage);
            return;
        default:
            throw EProtoBufError(kInvalidWireType);
    }
}

double TProtoBufInput::ReadDouble() {
    double value;
    std::memcpy(&value, Take(sizeof value, kEof), sizeof value);
    return value;
}

void TProtoBufInput::ReadLongString(std::string& text) {
    const std::size_t length = ReadLength(kReadStringNegative);
    const auto* start = reinterpret_cast<const char*>(Take(length, kEof));
    text.assign(start, length);
}

void TProtoBufInput::ReadBytes(TBytes& bytes) {
    const std::size_t length = ReadLength(kReadBytesNegative);
    const std::uint8_t* start = Take(length, kEof);
    bytes.assign(start, start + length);
}

// Counts bytes with the top bit clear, the ends of varints. Example: 96 01 05 gives 2.
std::size_t TProtoBufInput::RemainingVarintCount() const {
    return static_cast<std::size_t>(
        std::count_if(FPos, FEnd, [](std::uint8_t byte) { return byte < 0x80; }));
}

// Starting just after a tag, counts the length-delimited payloads that follow back to back under
// the same tag, without moving FPos. Example: with tag 0x0A and bytes 02 AA BB 0A 01 CC, the count
// is 2. A payload that does not fit ends the count.
std::size_t TProtoBufInput::CountPayloadRun(std::uint32_t tag) const {
    // A varint of at most five bytes within the buffer, or false.
    const auto peekVarint32 = [this](const std::uint8_t*& p, std::uint32_t& value) {
        value = 0;
        for (int shift = 0; shift < 35 && p != FEnd; shift += 7) {
            const std::uint8_t byte = *p++;
            value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
            if (byte < 0x80) {
                return true;
            }
        }
        return false;
    };
    const std::uint8_t* p = FPos;
    std::size_t count = 0;
    for (;;) {
        std::uint32_t length;
        if (!peekVarint32(p, length) || length > static_cast<std::size_t>(FEnd - p)) {
            return count;
        }
        p += length;
        ++count;
        std::uint32_t nextTag;
        if (!peekVarint32(p, nextTag) || nextTag != tag) {
            return count;
        }
    }
}

TProtoBufInput TProtoBufInput::ReadLongSubProtoBufInput() {
    const std::size_t length = ReadLength(kNegativeSize);
    const std::uint8_t* start = Take(length, kEof);
    return TProtoBufInput(start, start + length);
}

// The collected bytes move to the start of the new buffer, the message being
// written to its end, so Written() stays as it was.
TProtoBufOutput::TCursor TProtoBufOutput::Grow(TCursor cursor, std::size_t count) {
    const std::size_t size = Size();
    const std::size_t written = Written(cursor);
    // Example: a 100-byte buffer holding 40 gathered bytes and 30 written bytes, asked for 50
    // more, becomes max(200, 40 + 30 + 50 + 256) = 376 bytes.
    const std::size_t capacity =
        std::max(2 * static_cast<std::size_t>(FEnd - FData.get()), size + written + count + 256);
    auto data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (size != 0) {
        std::memcpy(data.get(), FHead, size);
    }
    if (written != 0) {
        std::memcpy(data.get() + capacity - written, cursor, written);
    }
    FData = std::move(data);
    FHead = FData.get();
    FTail = FHead + size;
    FEnd = FHead + capacity;
    // The cursor returned marks the same message start inside the new buffer.
    return FEnd - written;
}

void TProtoBufOutput::EndMessage(TCursor cursor) {
    const std::size_t written = Written(cursor);
    // An empty message adds nothing.
    if (written == 0) {
        return;
    }
    if (FHead == FTail) {
        // Nothing collected yet: the message's bytes stay where they are.
        FHead = cursor;
        FTail = FEnd;
    } else {
        // memmove, because the message bytes may overlap the room just after FTail.
        std::memmove(FTail, cursor, written);
        FTail += written;
    }
}

void TProtoBufOutput::SaveToStream(std::ostream& stream) const {
    stream.write(reinterpret_cast<const char*>(FHead), static_cast<std::streamsize>(Size()));
    // Also throws when the stream was already failed before this write.
    if (!stream) {
        throw EProtoBufError("Saving a record: the stream refused the bytes");
    }
}

}  // namespace olvek::records
