// GoogleTest's main for widget tests: the window needs an application object,
// with the toolkit's Chinese translations loaded as the program's main() does,
// its runs' log files a data folder that is not the user's, and its remembered
// layout a configuration folder that is not the user's either, emptied before
// each test so that every test starts the window as if for the first time.
#include "app/Translations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

namespace {

class TFirstStart : public ::testing::EmptyTestEventListener {
public:
    explicit TFirstStart(QString configHome) : configHome_(std::move(configHome)) {}

    void OnTestStart(const ::testing::TestInfo&) override {
        QDir(configHome_).removeRecursively();
        QDir().mkpath(configHome_);
    }

private:
    QString configHome_;
};

}  // namespace

int main(int argc, char* argv[]) {
    const QTemporaryDir dataHome;
    const QTemporaryDir configHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    olvek::app::InstallChineseTranslations(app);  // a test checks that it worked
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TFirstStart(configHome.path()));
    return RUN_ALL_TESTS();
}
