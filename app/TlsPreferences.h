#pragma once

#include "db/TlsSettings.h"

namespace olvek::app {

// The window's TLS settings, remembered from one start of the program to the
// next beside its layout (window.ini, group "tls"). Without saved settings,
// connections prefer TLS.
db::TTlsSettings LoadTlsPreferences();
void SaveTlsPreferences(const db::TTlsSettings& tls);

}  // namespace olvek::app
