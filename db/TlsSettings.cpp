/*
 * Converts TLS modes to and from their lowercase names by scanning the three modes.
 */
#include "db/TlsSettings.h"

#include <array>

namespace olvek::db {

namespace {

constexpr std::array<TTlsMode, 3> kModes{TTlsMode::Prefer, TTlsMode::Require, TTlsMode::Verify};

}  // namespace

QString TlsModeName(TTlsMode mode) {
    switch (mode) {
        case TTlsMode::Prefer:
            return QStringLiteral("prefer");
        case TTlsMode::Require:
            return QStringLiteral("require");
        case TTlsMode::Verify:
            return QStringLiteral("verify");
    }
    // Reached only for a value outside the enum's three modes.
    return {};
}

std::optional<TTlsMode> TlsModeFromName(const QString& name) {
    for (const TTlsMode mode : kModes) {
        // The match is exact and case-sensitive, so "Verify" yields nullopt.
        if (name == TlsModeName(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

}  // namespace olvek::db
