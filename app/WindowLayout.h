#pragma once

#include <QString>

class QMainWindow;
class QSplitter;

namespace olvek::app {

// The file of the window's remembered settings.
QString WindowSettingsFile();

// The window's size and place and its splitter's position, remembered from
// one start of the program to the next in window.ini of the program's
// configuration folder (on Linux ~/.config/olvek-merge/). Without a saved
// layout the window keeps the one it was made with.
void RestoreWindowLayout(QMainWindow& window, QSplitter& splitter);
void SaveWindowLayout(const QMainWindow& window, const QSplitter& splitter);

}  // namespace olvek::app
