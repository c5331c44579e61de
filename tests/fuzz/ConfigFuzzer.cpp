// Reads arbitrary bytes as a partition configuration document. Reading never
// raises; whatever it took from the document must save to a document that a
// fresh record reads back to the same values, so saving it again gives the
// very same bytes.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "config/uSrvConfigure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    olvek::config::TCustomDBSrvConfigure loaded;
    loaded.LoadFromBytes(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QByteArray saved = loaded.SaveToBytes();
    olvek::config::TCustomDBSrvConfigure reloaded;
    reloaded.LoadFromBytes(saved);
    if (reloaded.SaveToBytes() != saved) {
        std::fprintf(stderr, "a saved configuration reads back differently\n");
        std::abort();
    }
    return 0;
}
