#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace olvek::db {

// How a MySQL connection uses TLS.
enum class TTlsMode : std::uint8_t {
    // Encrypts where the server offers TLS, else goes on in plain text.
    Prefer,
    // Refuses a server that offers no TLS; its certificate is not checked.
    Require,
    // Requires TLS and a server certificate that the CA vouches for, issued
    // to the host name or address connected to.
    Verify,
};

// "prefer", "require" or "verify".
QString TlsModeName(TTlsMode mode);
// The mode of that name; none for any other text.
std::optional<TTlsMode> TlsModeFromName(const QString& name);

// The TLS settings of a connection. They are file paths: a key's content is
// read by the client library only, and never appears in a message.
struct TTlsSettings {
    TTlsMode mode = TTlsMode::Prefer;
    QString caFile;    // verifies the server against this CA
    QString certFile;  // the client's certificate, for servers that ask for one
    QString keyFile;   // its private key

    // The mode in force: a CA file implies Verify.
    TTlsMode EffectiveMode() const { return caFile.isEmpty() ? mode : TTlsMode::Verify; }
    bool operator==(const TTlsSettings&) const = default;
};

}  // namespace olvek::db
