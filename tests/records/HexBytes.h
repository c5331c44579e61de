#pragma once

// Bytes written as spaced upper-case hex ("4A 00"), so expected record bytes
// read like a dump and failures show where the bytes differ.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "records/ProtoBufWire.h"

namespace olvek::records::test {

inline std::string Hex(const TBytes& bytes) {
    std::string text;
    char digits[4];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : " %02X", byte);
        text += digits;
    }
    return text;
}

inline TBytes FromHex(std::string_view hex) {
    TBytes bytes;
    for (std::size_t i = 0; i < hex.size(); i += 3) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

template <class Message>
void Load(Message& message, const TBytes& bytes) {
    message.LoadFromMem(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

template <class Message>
Message Loaded(const TBytes& bytes) {
    Message message;
    Load(message, bytes);
    return message;
}

}  // namespace olvek::records::test
