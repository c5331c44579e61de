// GoogleTest's main for widget tests: the window needs an application object,
// with the toolkit's Chinese translations loaded as the program's main() does,
// and its runs' log files a data folder that is not the user's.
#include "app/Translations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char* argv[]) {
    const QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    olvek::app::InstallChineseTranslations(app);  // a test checks that it worked
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
