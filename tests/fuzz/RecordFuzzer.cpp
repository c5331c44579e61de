// Loads arbitrary bytes as one top-level record (OLVEK_FUZZ_RECORD names the
// class). Malformed bytes must fail with the reader's format error and
// nothing else; a record that loads must save to bytes that load again and
// save to the very same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "records/DBSave.h"
#include "records/ProtoBufError.h"

namespace {

using Record = olvek::records::OLVEK_FUZZ_RECORD;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return 0;
    }
    Record loaded;
    try {
        loaded.LoadFromMem(data, static_cast<std::int32_t>(size));
    } catch (const olvek::records::EProtoBufError&) {
        return 0;  // a format error is the expected answer to malformed bytes
    }
    const olvek::records::TBytes saved = loaded.SaveToBytes();
    Record reloaded;
    reloaded.LoadFromMem(saved.data(), static_cast<std::int32_t>(saved.size()));
    if (reloaded.SaveToBytes() != saved) {
        std::fprintf(stderr, "a saved record reloads to different bytes\n");
        std::abort();
    }
    return 0;
}
