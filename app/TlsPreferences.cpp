/*
 * Reads and writes the TLS settings under the "tls/" keys of the same INI file as the window
 * layout. Each call opens the file anew, and QSettings writes the values when it is destroyed.
 */
#include "app/TlsPreferences.h"

#include "app/WindowLayout.h"

#include <QSettings>

namespace olvek::app {

namespace {

const QString kMode = QStringLiteral("tls/mode");
const QString kCa = QStringLiteral("tls/ca");
const QString kCert = QStringLiteral("tls/cert");
const QString kKey = QStringLiteral("tls/key");

}  // namespace

db::TTlsSettings LoadTlsPreferences() {
    const QSettings settings(WindowSettingsFile(), QSettings::IniFormat);
    db::TTlsSettings tls;
    // A missing or unknown mode name keeps the default mode of a new TTlsSettings.
    tls.mode = db::TlsModeFromName(settings.value(kMode).toString()).value_or(tls.mode);
    // An absent key reads as an empty path.
    tls.caFile = settings.value(kCa).toString();
    tls.certFile = settings.value(kCert).toString();
    tls.keyFile = settings.value(kKey).toString();
    return tls;
}

void SaveTlsPreferences(const db::TTlsSettings& tls) {
    QSettings settings(WindowSettingsFile(), QSettings::IniFormat);
    settings.setValue(kMode, db::TlsModeName(tls.mode));
    settings.setValue(kCa, tls.caFile);
    settings.setValue(kCert, tls.certFile);
    settings.setValue(kKey, tls.keyFile);
}

}  // namespace olvek::app
