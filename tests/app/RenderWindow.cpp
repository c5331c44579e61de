// olvek-render-window FILE.png: draws the main window, filled as during a
// run, into a PNG for review. Fails when no font can show Chinese text (it
// would come out as boxes) or when the picture is blank.
#include "app/MainWindow.h"
#include "merge/RunLog.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QSet>

#include <cstdio>

namespace {

int Fail(const QString& message) {
    std::fprintf(stderr, "olvek-render-window: %s\n", message.toUtf8().constData());
    return 1;
}

void FillAsDuringARun(olvek::app::TfrmMain& window) {
    Ui::TfrmMain& ui = window.ui();
    ui.edt_MainServer->setText(QStringLiteral("/srv/game/一区/"));
    ui.lst_subServer->addItems(
        {QStringLiteral("/srv/game/二区/"), QStringLiteral("/srv/game/三区/")});
    ui.lst_subServer->setCurrentRow(1);
    ui.chkCheckDelHum->click();
    ui.btn_startMerge->setEnabled(false);
    const QDateTime when = QDateTime::currentDateTime();
    for (const QString& message :
         {QStringLiteral("开始检查参数设置..."),
          QStringLiteral("参数设置检查通过,开始测试数据库链接有效性..."),
          QStringLiteral("测试数据库链接:/srv/game/一区/Trel200/DBConfig.xml"),
          QStringLiteral("数据连接测试通过..."), QStringLiteral("创建角色临时表: players_1_temp"),
          QStringLiteral("开始合并数据: [2] 区 数据到 [1] 区")}) {
        window.AppendLogLine(olvek::merge::FormatLogLine(when, message));
    }
}

// Distinct colours in a sample of the picture: a blank or single-colour
// picture has one or two.
int Colours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        return Fail(QStringLiteral("usage: olvek-render-window FILE.png"));
    }
    if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) {
        return Fail(QStringLiteral("no font for Chinese text (install fonts-wqy-microhei)"));
    }

    olvek::app::TfrmMain window;
    window.resize(930, 663);
    FillAsDuringARun(window);
    window.show();
    QApplication::processEvents();

    const QString file = arguments[1];
    if (!window.grab().save(file, "PNG")) {
        return Fail(QStringLiteral("cannot write ") + file);
    }
    const QImage written(file);
    if (written.size() != window.size() || Colours(written) < 16) {
        return Fail(file + QStringLiteral(" is blank or has the wrong size"));
    }
    std::printf("%s\n", file.toUtf8().constData());
    return 0;
}
