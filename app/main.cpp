#include "app/MainWindow.h"
#include "app/Translations.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Names the data folder (log files) and the settings, whatever the
    // executable is called.
    QApplication::setApplicationName(QStringLiteral("olvek-merge"));
    if (!olvek::app::InstallChineseTranslations(app)) {
        qWarning(
            "Qt's Chinese translations are not installed (qt6-translations-l10n): "
            "the standard dialogs stay in English");
    }
    olvek::app::TfrmMain window;
    window.show();
    const int status = QApplication::exec();
    if (window.MergeRunning()) {
        // The operator confirmed closing during a run. The live tables change
        // only in the final one-statement swap, so ending now loses nothing;
        // the next run drops the leftover work tables.
        std::_Exit(status);
    }
    return status;
}
