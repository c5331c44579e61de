/*
 * Stores the window geometry and splitter state as opaque byte arrays in an INI file in the
 * writable application configuration folder. Its name comes from the application name set at
 * startup.
 */
#include "app/WindowLayout.h"

#include <QMainWindow>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>

namespace olvek::app {

namespace {

const QString kGeometry = QStringLiteral("geometry");
const QString kSplitter = QStringLiteral("splitter");

}  // namespace

QString WindowSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/window.ini");
}

void RestoreWindowLayout(QMainWindow& window, QSplitter& splitter) {
    const QSettings settings(WindowSettingsFile(), QSettings::IniFormat);
    // With nothing saved, the byte arrays are empty. Restoring from them fails, and the window and
    // splitter keep their current state.
    window.restoreGeometry(settings.value(kGeometry).toByteArray());
    splitter.restoreState(settings.value(kSplitter).toByteArray());
}

void SaveWindowLayout(const QMainWindow& window, const QSplitter& splitter) {
    QSettings settings(WindowSettingsFile(), QSettings::IniFormat);
    settings.setValue(kGeometry, window.saveGeometry());
    settings.setValue(kSplitter, splitter.saveState());
}

}  // namespace olvek::app
