// olvek-render-window DIR MAIN SUB...: draws the main window into PNGs for
// review, as the operator sees it: at rest (window-at-rest.png), with every
// delete option ticked and its spin boxes enabled (window-options.png),
// during a run (window-running.png), after it (window-finished.png), and with
// the results of a dry run of the partitions in the folders MAIN and SUB...
// (window-results.png), its log beside them (window-results-log.png). Fails
// when no font can show Chinese text (it would come out as boxes), when the
// dry run does not succeed or when a picture is blank. The window's log files
// and remembered layout go to a temporary folder.
#include "app/LogFileStatus.h"
#include "app/MainWindow.h"
#include "app/Translations.h"
#include "merge/record/RunLog.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int Fail(const QString& message) {
    std::fprintf(stderr, "olvek-render-window: %s\n", message.toUtf8().constData());
    return 1;
}

// The platform's dialogs, but a message box goes to standard error: nobody
// would close it.
class TNoBoxes : public olvek::app::TQtDialogs {
public:
    void ShowMessage(QWidget*, const QString& text, const QString& caption,
                     olvek::merge::TMessageIcon) override {
        std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
    }
};

void FillInFolders(olvek::app::TfrmMain& window) {
    Ui::TfrmMain& ui = window.ui();
    ui.edt_MainServer->setText(QStringLiteral("/srv/game/一区/"));
    ui.lst_subServer->addItems(
        {QStringLiteral("/srv/game/二区/"), QStringLiteral("/srv/game/三区/")});
    ui.lst_subServer->setCurrentRow(1);
    ui.chkCheckDelHum->click();
}

// The level option is ticked at rest: the others join it, so that every
// bound a run deletes by shows in an enabled spin box.
void TickEveryDeleteOption(olvek::app::TfrmMain& window) {
    Ui::TfrmMain& ui = window.ui();
    ui.chkCheckDelHumLoginDay->click();
    ui.chk_deleteFlagChr->click();
}

void Log(olvek::app::TfrmMain& window, const QStringList& messages) {
    const QDateTime when = QDateTime::currentDateTime();
    for (const QString& message : messages) {
        window.AppendLogLine(olvek::merge::FormatLogLine(when, message));
    }
}

// The run buttons as a run leaves them: all off while it goes, the export on
// after a run that reached its loop.
void EnableRunButtons(olvek::app::TfrmMain& window, bool enabled) {
    Ui::TfrmMain& ui = window.ui();
    for (QPushButton* button :
         {ui.btn_startMerge, ui.btn_dryRun, ui.btn_exportRenames, ui.btn_restoreBackup}) {
        button->setEnabled(enabled);
    }
}

// Started, and as far as the first sub-partition's characters.
void RunUntilTheCharacters(olvek::app::TfrmMain& window) {
    EnableRunButtons(window, false);
    window.runStatus().Start(olvek::app::TRunStatus::TBar::Share);
    window.runStatus().ShowProgress(12);
    window.logFileStatus().ShowFile(
        QStringLiteral("/home/operator/.local/share/olvek-merge/logs/") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
        QStringLiteral(".log"));
    Log(window,
        {QStringLiteral("开始检查参数设置..."),
         QStringLiteral("参数设置检查通过,开始测试数据库链接有效性..."),
         QStringLiteral("测试数据库链接:/srv/game/一区/Trel200/DBConfig.xml"),
         QStringLiteral("数据库连接 10.0.0.5:3306: TLS TLS_AES_256_GCM_SHA384"),
         QStringLiteral("测试数据库链接:/srv/game/二区/Trel200/DBConfig.xml"),
         QStringLiteral("数据库连接 10.0.0.5:3306: TLS TLS_AES_256_GCM_SHA384"),
         QStringLiteral("测试数据库链接:/srv/game/三区/Trel200/DBConfig.xml"),
         QStringLiteral("数据库连接 10.0.0.5:3306: TLS TLS_AES_256_GCM_SHA384"),
         QStringLiteral("数据连接测试通过..."), QStringLiteral("创建角色临时表: players_1_temp"),
         QStringLiteral("角色临时表: players_1_temp 创建完成,开始拷贝表内容"),
         QStringLiteral("开始合并数据: [2] 区 数据到 [1] 区"),
         QStringLiteral("开始合并角色数据表...")});
}

void RunToTheEnd(olvek::app::TfrmMain& window) {
    Log(window,
        {QStringLiteral("角色数据合并完成"), QStringLiteral("完成合并: [2] 区 数据到 [1] 区"),
         QStringLiteral("设置合区时间..."), QStringLiteral("设置合区服务器ID..."),
         QStringLiteral("备份主分区数据..."), QStringLiteral("数据备份完成,设置新表名"),
         QStringLiteral("合并完成")});
    window.runStatus().Finish(QStringLiteral("合区成功完成"));
    EnableRunButtons(window, true);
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

// An empty text when the window went into the file as it shows.
QString Render(QWidget& window, const QString& file) {
    // A layout request goes up one level per pass of the event loop (a
    // status-bar label, its box, the bar): a few passes settle the window.
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
    }
    if (!window.grab().save(file, "PNG")) {
        return QStringLiteral("cannot write ") + file;
    }
    const QImage written(file);
    if (written.size() != window.size() || Colours(written) < 16) {
        return file + QStringLiteral(" is blank or has the wrong size");
    }
    std::printf("%s\n", file.toUtf8().constData());
    return QString();
}

}  // namespace

// An empty text when the dry run of the partitions succeeded and its results
// are in front.
QString DryRun(olvek::app::TfrmMain& window, const QString& mainFolder,
               const QStringList& subFolders) {
    Ui::TfrmMain& ui = window.ui();
    ui.edt_MainServer->setText(mainFolder);
    ui.lst_subServer->addItems(subFolders);
    ui.btn_dryRun->click();
    window.WaitForMerge();
    if (ui.pgc_right->currentWidget() != ui.tab_results) {
        return QStringLiteral("the dry run did not succeed:\n") + ui.mmlog->toPlainText();
    }
    return QString();
}

int main(int argc, char* argv[]) {
    const QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("olvek-merge"));
    olvek::app::InstallChineseTranslations(app);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 4) {
        return Fail(QStringLiteral("usage: olvek-render-window DIR MAIN SUB..."));
    }
    if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) {
        return Fail(QStringLiteral("no font for Chinese text (install fonts-wqy-microhei)"));
    }
    const QDir folder(arguments[1]);

    olvek::app::TfrmMain window;
    window.resize(930, 663);
    window.show();
    const struct {
        const char* file;
        void (*arrange)(olvek::app::TfrmMain&);
    } pictures[] = {
        {"window-at-rest.png", FillInFolders},
        {"window-options.png", TickEveryDeleteOption},
        {"window-running.png", RunUntilTheCharacters},
        {"window-finished.png", RunToTheEnd},
    };
    for (const auto& picture : pictures) {
        picture.arrange(window);
        const QString error = Render(window, folder.filePath(QString::fromLatin1(picture.file)));
        if (!error.isEmpty()) {
            return Fail(error);
        }
    }

    olvek::app::TfrmMain results(std::make_unique<TNoBoxes>());
    results.resize(930, 663);
    results.show();
    QString error = DryRun(results, arguments[2], arguments.mid(3));
    if (error.isEmpty()) {
        error = Render(results, folder.filePath(QStringLiteral("window-results.png")));
    }
    if (error.isEmpty()) {
        results.ui().pgc_right->setCurrentWidget(results.ui().tab_log);
        error = Render(results, folder.filePath(QStringLiteral("window-results-log.png")));
    }
    return error.isEmpty() ? 0 : Fail(error);
}
