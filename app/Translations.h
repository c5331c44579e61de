#pragma once

class QCoreApplication;

namespace olvek::app {

// Loads Qt's own Simplified Chinese translations into the application, so the
// toolkit's dialogs, standard buttons and context menus speak the window's
// language. False when they are not installed (Debian: qt6-translations-l10n);
// the toolkit then stays in English.
bool InstallChineseTranslations(QCoreApplication& app);

}  // namespace olvek::app
