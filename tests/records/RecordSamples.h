#pragma once

// Records with every field set, for the tests and the benchmark. Values
// include the awkward ones: negative numbers, 32-bit values from 2^31 (10
// bytes on the wire), 64-bit values from 2^63, non-ASCII text, empty list
// entries and byte arrays holding zero bytes.

#include <cstddef>

#include "records/DBSave.h"

namespace olvek::records::samples {

struct TCharacterSize {
    std::size_t itemsPerContainer = 2;  // worn, bag, storage, big storage
    std::size_t stallItems = 2;
    std::size_t skills = 2;
    std::size_t mails = 2;
    std::size_t relationsPerList = 2;
};

struct TServerSize {
    std::size_t guilds = 2;
    std::size_t stores = 2;
    std::size_t mails = 2;
    std::size_t containers = 2;
};

// `seed` varies the values, so two items or mails differ.
TDBUserItem MakeItem(std::size_t seed);
TMail MakeMail(std::size_t seed);
TGuildData MakeGuild(std::size_t seed);
THumRecord MakeCharacter(const TCharacterSize& size = {});
TServerData MakeServer(const TServerSize& size = {});

}  // namespace olvek::records::samples
