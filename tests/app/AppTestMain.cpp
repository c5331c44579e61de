// GoogleTest's main for widget tests: the window needs an application object,
// with the toolkit's Chinese translations loaded as the program's main() does.
#include "app/Translations.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    olvek::app::InstallChineseTranslations(app);  // a test checks that it worked
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
