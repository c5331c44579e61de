// Decodes arbitrary bytes as a stored password: never fails, and the password
// has at most one character per two bytes of the Base64 payload. The same
// bytes, taken as a nonce and a password, must encode to a stored form that
// decodes back to that password.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/uEDCode.h"

namespace {

const QString kPassPhrase = QStringLiteral("fuzzing pass phrase");
constexpr std::size_t kNonceSize = 8;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const char*>(data);
    const QByteArray stored(bytes, static_cast<qsizetype>(size));
    const QString password = olvek::config::DecodeDBPassword(stored);
    // Base64 gives at most 3 bytes per 4 characters; 8 of them are the nonce.
    const auto payload = static_cast<qsizetype>(size / 4 * 3);
    Require(password.size() <= (payload > 8 ? (payload - 8) / 2 : 0),
            "a stored password decoded to more characters than it can hold");

    if (size < kNonceSize) {
        return 0;
    }
    const QByteArray nonce(bytes, kNonceSize);
    QString plain(static_cast<qsizetype>((size - kNonceSize) / 2), Qt::Uninitialized);
    std::memcpy(plain.data(), data + kNonceSize, static_cast<std::size_t>(plain.size()) * 2);
    const QByteArray encoded = olvek::config::EncryptPlainText(plain, kPassPhrase, nonce);
    Require(olvek::config::DecryptCipherText(encoded, kPassPhrase) == plain,
            "an encoded password decoded to another text");
    return 0;
}
