#include "app/WindowLayout.h"

#include <QMainWindow>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>

namespace olvek::app {

namespace {

const QString kGeometry = QStringLiteral("geometry");
const QString kSplitter = QStringLiteral("splitter");

QString SettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/window.ini");
}

}  // namespace

void RestoreWindowLayout(QMainWindow& window, QSplitter& splitter) {
    const QSettings settings(SettingsFile(), QSettings::IniFormat);
    window.restoreGeometry(settings.value(kGeometry).toByteArray());
    splitter.restoreState(settings.value(kSplitter).toByteArray());
}

void SaveWindowLayout(const QMainWindow& window, const QSplitter& splitter) {
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.setValue(kGeometry, window.saveGeometry());
    settings.setValue(kSplitter, splitter.saveState());
}

}  // namespace olvek::app
