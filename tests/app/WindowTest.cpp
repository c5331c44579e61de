// The main window without a database: its controls and defaults, the
// toolkit's language, the enabling of the delete options, the layout's
// resizing and its remembering, whole controls above the sub-partition list
// at a larger font too, whole log lines, the folder choosers, the
// list buttons, the status bar of a run, the log file in the status bar, the
// restore dialog, and closing or destroying the window during a run.
#include "app/LogFileStatus.h"
#include "app/MainWindow.h"
#include "app/RestoreDialog.h"
#include "merge/record/RunLog.h"
#include "tests/app/FakeDialogs.h"
#include "tests/support/Partitions.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>

#include <climits>

namespace olvek::app::test {
namespace {

class Window : public ::testing::Test {
protected:
    Window() : window_(std::make_unique<FakeDialogs>(record_)) {}

    template <class Widget = QWidget>
    Widget* Find(const char* name) {
        auto* widget = window_.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QStringList SubFolders() {
        QStringList folders;
        for (int i = 0; i < window_.ui().lst_subServer->count(); ++i) {
            folders << window_.ui().lst_subServer->item(i)->text();
        }
        return folders;
    }

    std::shared_ptr<DialogRecord> record_ = std::make_shared<DialogRecord>();
    TfrmMain window_;
};

QString Caption(const QWidget* widget) {
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        return group->title();
    }
    return widget->property("text").toString();
}

QStringList LabelTexts(const QWidget* parent) {
    QStringList texts;
    for (const QLabel* label : parent->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

// Shows the window at the size it has on the first start, laid out: a
// layout request goes up one level per pass of the event loop.
void ShowAtTheFirstSize(TfrmMain& window) {
    window.resize(930, 663);
    window.show();
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
    }
}

TEST_F(Window, EveryControlHasItsKindCaptionAndDefault) {
    EXPECT_EQ(window_.windowTitle(), QStringLiteral("Olvek数据合并工具"));
    const struct {
        const char* name;
        const char* kind;
        QString caption;
    } controls[] = {
        {"pnl_Left", "QWidget", {}},
        {"spl", "QSplitter", {}},
        {"pnl_right", "QWidget", {}},
        {"stat1", "QStatusBar", {}},
        {"pnl_desc", "QWidget", {}},
        {"grp_desc", "QGroupBox", QStringLiteral("说明:")},
        {"pnl2", "QWidget", {}},
        {"grp_playerData", "QGroupBox", QStringLiteral("删除角色选项")},
        {"pnl_ServerList", "QWidget", {}},
        {"lbl1", "QLabel", QStringLiteral("主分区路径  :   ")},
        {"edt_MainServer", "QLineEdit", QString()},
        {"btn_SearchMain", "QPushButton", QStringLiteral("...")},
        {"lbl_clusterNodes", "QLabel", QStringLiteral("集群节点     :   ")},
        {"edt_clusterNodes", "QLineEdit", QString()},
        {"grp_subServer", "QGroupBox", QStringLiteral("子分区列表")},
        {"lst_subServer", "QListWidget", {}},
        {"btn_addSubServer", "QPushButton", QStringLiteral("+")},
        {"btn_delSubServer", "QPushButton", QStringLiteral("-")},
        {"btn_startMerge", "QPushButton", QStringLiteral("开始合并")},
        {"btn_dryRun", "QPushButton", QStringLiteral("预演合并")},
        {"btn_exportRenames", "QPushButton", QStringLiteral("导出改名记录...")},
        {"btn_restoreBackup", "QPushButton", QStringLiteral("恢复备份...")},
        {"lbl_logFile", "QLabel", QString()},
        {"btn_openLogFolder", "QPushButton", QStringLiteral("打开日志文件夹")},
        {"pgc_right", "QTabWidget", {}},
        {"mmlog", "QPlainTextEdit", QString()},
        {"chkCheckDelHum", "QCheckBox", QStringLiteral("删除 等级低于")},
        {"chkCheckDelHumLoginDay", "QCheckBox", QStringLiteral("删除 超过")},
        {"chk_deleteFlagChr", "QCheckBox", QStringLiteral("删除已标记为删除的角色")},
        {"chk_migrateSubs", "QCheckBox", QStringLiteral("迁移其他数据库服务器上的子分区")},
        {"se_level", "QSpinBox", {}},
        {"se_relevel", "QSpinBox", {}},
        {"seLoginDay", "QSpinBox", {}},
    };
    for (const auto& control : controls) {
        const QWidget* widget = Find(control.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(QString::fromLatin1(widget->metaObject()->className()),
                  QString::fromLatin1(control.kind))
            << control.name;
        if (!control.caption.isNull()) {
            EXPECT_EQ(Caption(widget), control.caption) << control.name;
        }
    }

    EXPECT_EQ(
        LabelTexts(Find("grp_desc")),
        (QStringList{QStringLiteral("1.数据合并请备份原始数据"),
                     QStringLiteral("2.账号重复的情况下，将在从分区账号末尾添加数字进行编号，\n"
                                    "如“SS”，“SS1”。（主从分区账号表相同忽略此操作）"),
                     QStringLiteral("3.如果角色名重复，从分区的角色名将以数字递增的方式\n"
                                    "进行编号，如果“东方不败”、“东方不败1”"),
                     QStringLiteral("4.行会名称重复，从分区的行会名将以数字递增的方式进行编号")}));
    EXPECT_EQ(LabelTexts(Find("grp_playerData")),
              (QStringList{QStringLiteral("且转生等级低于"), QStringLiteral("级的角色"),
                           QStringLiteral("天没登录的角色")}));

    for (const char* name : {"chkCheckDelHum", "chkCheckDelHumLoginDay", "chk_deleteFlagChr"}) {
        EXPECT_FALSE(Find<QCheckBox>(name)->isChecked()) << name;
    }
    const struct {
        const char* name;
        int value;
    } spinBoxes[] = {{"se_level", 45}, {"se_relevel", 0}, {"seLoginDay", 90}};
    for (const auto& spin : spinBoxes) {
        const QSpinBox* box = Find<QSpinBox>(spin.name);
        EXPECT_EQ(box->value(), spin.value) << spin.name;
        EXPECT_EQ(box->minimum(), INT_MIN) << spin.name;
        EXPECT_EQ(box->maximum(), INT_MAX) << spin.name;
    }

    EXPECT_EQ(window_.ui().lst_subServer->count(), 0);
    EXPECT_EQ(window_.ui().lst_subServer->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(window_.ui().btn_startMerge->isEnabled());
    EXPECT_TRUE(window_.ui().stat1->currentMessage().isEmpty());
    EXPECT_TRUE(Find("lbl_runTime")->isHidden());
    EXPECT_TRUE(Find("prg_run")->isHidden());

    // The log and, out of reach until a run has results, the results.
    const QTabWidget* tabs = window_.ui().pgc_right;
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->widget(0), window_.ui().tab_log);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("处理日志"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("合并结果"));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_FALSE(tabs->isTabEnabled(1));

    // A console: lime on black, monospaced, in a face that has Chinese.
    QPlainTextEdit* log = window_.ui().mmlog;
    log->ensurePolished();
    EXPECT_TRUE(log->toPlainText().isEmpty());
    EXPECT_EQ(log->palette().color(QPalette::Text), QColor(0, 255, 0));  // lime
    EXPECT_EQ(log->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(QFontInfo(log->font()).family(), QStringLiteral("WenQuanYi Micro Hei Mono"));
    // Columns line up: every Latin character as wide as any other, and every
    // Chinese one as wide as any other.
    const QFontMetricsF metrics(log->font());
    for (const QString& sameWidth : {QStringLiteral("iW0:."), QStringLiteral("一张區")}) {
        for (const QChar c : sameWidth) {
            EXPECT_EQ(metrics.horizontalAdvance(c), metrics.horizontalAdvance(sameWidth[0]))
                << QString(c).toStdString();
        }
    }
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// The toolkit's own texts (standard buttons, dialogs, context menus) come in
// Chinese, as the window's do.
TEST_F(Window, StandardButtonsSpeakChinese) {
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
}

TEST_F(Window, LevelAndLoginDayOptionsEnableTheirSpinBoxes) {
    QSpinBox* level = window_.ui().se_level;
    QSpinBox* relevel = window_.ui().se_relevel;
    QSpinBox* loginDay = window_.ui().seLoginDay;
    const auto enabled = [&] {
        return std::vector<bool>{level->isEnabled(), relevel->isEnabled(), loginDay->isEnabled()};
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));

    const struct {
        QCheckBox* option;
        std::vector<bool> whenTicked;
    } cases[] = {
        {window_.ui().chkCheckDelHum, {true, true, false}},
        {window_.ui().chkCheckDelHumLoginDay, {false, false, true}},
        {window_.ui().chk_deleteFlagChr, {false, false, false}},
    };
    for (const auto& option : cases) {
        option.option->click();
        EXPECT_TRUE(option.option->isChecked());
        EXPECT_EQ(enabled(), option.whenTicked) << option.option->objectName().toStdString();
        option.option->click();
        EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}))
            << option.option->objectName().toStdString();
    }
}

TEST_F(Window, SubPartitionListGrowsAndStartButtonKeepsItsDistanceToTheBottom) {
    ShowAtTheFirstSize(window_);
    QWidget* group = window_.ui().grp_subServer;
    QWidget* start = window_.ui().btn_startMerge;
    const auto bottomGap = [&] {
        return window_.height() - start->mapTo(&window_, QPoint(0, start->height())).y();
    };
    const int groupHeight = group->height();
    const int gap = bottomGap();
    const int leftWidth = window_.ui().pnl_Left->width();
    const int logWidth = window_.ui().mmlog->width();
    EXPECT_EQ(leftWidth, 429);
    // No caption of the delete options is cut short (unbounded spin boxes
    // ask for room for "-2147483648").
    for (const QWidget* caption : window_.ui().grp_playerData->findChildren<QWidget*>()) {
        if (qobject_cast<const QLabel*>(caption) || qobject_cast<const QCheckBox*>(caption)) {
            EXPECT_GE(caption->width(), caption->sizeHint().width())
                << Caption(caption).toStdString();
        }
    }
    // Nor is any of the run buttons, side by side under the list.
    for (const QPushButton* button :
         {window_.ui().btn_startMerge, window_.ui().btn_dryRun, window_.ui().btn_exportRenames,
          window_.ui().btn_restoreBackup}) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << Caption(button).toStdString();
        EXPECT_EQ(button->y(), start->y()) << Caption(button).toStdString();
    }

    window_.resize(1130, 863);
    QCoreApplication::processEvents();
    EXPECT_EQ(group->height(), groupHeight + 200);
    EXPECT_EQ(bottomGap(), gap);
    EXPECT_EQ(window_.ui().pnl_Left->width(), leftWidth);
    EXPECT_EQ(window_.ui().mmlog->width(), logWidth + 200);
}

// The notes and the delete options stand above the sub-partition list, which
// takes whatever height is left: every control in them gets the height it
// asks for, at the window's first size and with a larger font. A squeezed
// spin box cuts its digits and arrows, and its bounds decide which
// characters a run deletes.
TEST(WindowLayout, NotesAndDeleteOptionsGetTheHeightTheyAskFor) {
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(testing::Message() << "font scaled by " << scale);
        TfrmMain window(std::make_unique<FakeDialogs>(std::make_shared<DialogRecord>()));
        QFont font = window.font();
        font.setPointSizeF(font.pointSizeF() * scale);
        window.setFont(font);
        ShowAtTheFirstSize(window);

        for (const QWidget* group : {window.ui().grp_desc, window.ui().grp_playerData}) {
            for (const QWidget* control :
                 group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                EXPECT_GE(control->height(), control->sizeHint().height())
                    << control->objectName().toStdString();
            }
        }
    }
}

// At the window's first size the longest lines a run writes, its report
// lines, show whole: wrapped, with nothing to scroll sideways.
TEST_F(Window, TheLogShowsWholeLinesAtTheFirstSize) {
    window_.resize(930, 663);
    window_.show();
    const QString reportLine = merge::FormatLogLine(
        QDateTime::currentDateTime(),
        QStringLiteral("合并报告: [3] 区 复制角色 48211 个, 删除选项排除 10233 个, 改名 账号 "
                       "2 个 角色 1311 个 行会 12 个, UUID名称 3 个"));
    window_.AppendLogLine(reportLine);
    QCoreApplication::processEvents();

    QPlainTextEdit* log = window_.ui().mmlog;
    EXPECT_EQ(log->toPlainText(), reportLine);
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(log->document()->firstBlock().layout()->lineCount(), 1);
}

// The window's size and the splitter's position are those it had when it
// was last closed.
TEST_F(Window, RemembersItsSizeAndSplitterFromTheLastClose) {
    window_.resize(1100, 720);
    window_.show();
    window_.ui().spl->setSizes({520, 568});
    QCoreApplication::processEvents();
    const QList<int> sizes = window_.ui().spl->sizes();
    ASSERT_TRUE(window_.close());

    TfrmMain next(std::make_unique<FakeDialogs>(record_));
    next.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(next.size(), QSize(1100, 720));
    EXPECT_EQ(next.ui().spl->sizes(), sizes);
    EXPECT_EQ(next.ui().pnl_Left->width(), 520);
}

// Both folder choosers: an accepted folder lands in the edit box ("...") or
// at the end of the list ("+"); anything else changes nothing.
TEST_F(Window, FolderChoosersAcceptPartitionFoldersOnly) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString partition = temp.filePath(QStringLiteral("part"));
    olvek::test::WritePartitionConfig(partition, {7, QStringLiteral("db"), QStringLiteral("h"), 1,
                                                  QStringLiteral("u"), QStringLiteral("p")});
    const QString notPartition = temp.path();
    const QString keep = QStringLiteral("/earlier/");
    const QString noConfig = QStringLiteral("不是有效的分区路径,未找到 : ");

    const struct {
        const char* what;
        QString answer;     // empty: cancelled
        QString accepted;   // empty: refused
        QString errorText;  // empty: no box
    } cases[] = {
        {"a partition folder gets its separator", partition, partition + '/', {}},
        {"a separator is not doubled", partition + '/', partition + '/', {}},
        {"a folder without a configuration",
         notPartition,
         {},
         noConfig + notPartition + QStringLiteral("/Trel200/DBConfig.xml")},
        {"a root folder",
         QStringLiteral("/"),
         {},
         noConfig + QStringLiteral("/Trel200/DBConfig.xml")},
        {"cancel", QString(), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window_.ui().edt_MainServer->setText(keep);
        window_.ui().lst_subServer->clear();
        window_.ui().lst_subServer->addItem(keep);
        *record_ = DialogRecord{};
        record_->folderAnswers = {c.answer, c.answer};

        window_.ui().btn_SearchMain->click();
        window_.ui().btn_addSubServer->click();

        EXPECT_EQ(record_->folderTitles, (QStringList{QStringLiteral("请选择主分区路径"),
                                                      QStringLiteral("请选择子分区路径")}));
        EXPECT_EQ(window_.ui().edt_MainServer->text(), c.accepted.isEmpty() ? keep : c.accepted);
        const QStringList listed =
            c.accepted.isEmpty() ? QStringList{keep} : QStringList{keep, c.accepted};
        EXPECT_EQ(SubFolders(), listed);
        const ShownMessage box{c.errorText, QStringLiteral("错误"), merge::TMessageIcon::Error};
        const std::vector<ShownMessage> boxes = c.errorText.isEmpty()
                                                    ? std::vector<ShownMessage>{}
                                                    : std::vector<ShownMessage>{box, box};
        EXPECT_EQ(record_->messages, boxes);
    }

    // A folder already listed is appended again; a run refuses it later.
    record_->folderAnswers = {partition, partition};
    window_.ui().btn_addSubServer->click();
    window_.ui().btn_addSubServer->click();
    EXPECT_EQ(SubFolders(), (QStringList{keep, partition + '/', partition + '/'}));
}

// A chooser opens where the operator is likely to look: "..." at the folder
// typed in the main edit box, "+" at the last folder chosen; each falls back
// on the other, then on the home folder. A folder that is not there is passed
// over.
TEST(WindowFolderChooser, StartsAtTheTypedOrLastChosenFolderElseAtHome) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString typed = temp.filePath(QStringLiteral("一区"));
    const QString chosen = temp.filePath(QStringLiteral("二区"));
    const QString missing = temp.filePath(QStringLiteral("missing"));
    ASSERT_TRUE(QDir().mkpath(typed));
    olvek::test::WritePartitionConfig(chosen, {2, QStringLiteral("db"), QStringLiteral("h"), 1,
                                               QStringLiteral("u"), QStringLiteral("p")});
    const QString home = QDir::homePath();

    const struct {
        const char* what;
        QString chosen;  // empty: nothing chosen yet
        QString typed;
        QString mainStart;
        QString subStart;
    } cases[] = {
        {"nothing typed or chosen", {}, {}, home, home},
        {"a typed folder", {}, typed + '/', typed, typed},
        {"a typed folder that is not there", {}, missing, home, home},
        {"a chosen folder", chosen, {}, chosen, chosen},
        {"both", chosen, typed, typed, chosen},
        {"a chosen one, the typed one not there", chosen, missing, chosen, chosen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = std::make_shared<DialogRecord>();
        TfrmMain window(std::make_unique<FakeDialogs>(record));
        if (!c.chosen.isEmpty()) {
            record->folderAnswers = {c.chosen};
            window.ui().btn_addSubServer->click();
        }
        window.ui().edt_MainServer->setText(c.typed);
        record->folderStarts.clear();

        window.ui().btn_SearchMain->click();  // both cancelled
        window.ui().btn_addSubServer->click();

        EXPECT_EQ(record->folderStarts, (QStringList{c.mainStart, c.subStart}));
    }
}

TEST_F(Window, MinusRemovesTheSelectedEntryOnly) {
    QListWidget* list = window_.ui().lst_subServer;
    list->addItems({QStringLiteral("/a/"), QStringLiteral("/b/"), QStringLiteral("/c/")});

    window_.ui().btn_delSubServer->click();
    EXPECT_EQ(SubFolders(), (QStringList{"/a/", "/b/", "/c/"}));

    list->item(1)->setSelected(true);
    window_.ui().btn_delSubServer->click();
    EXPECT_EQ(SubFolders(), (QStringList{"/a/", "/c/"}));

    window_.ui().btn_delSubServer->click();  // the selection went with its entry
    EXPECT_EQ(SubFolders(), (QStringList{"/a/", "/c/"}));
}

// A run that needs no database: the main folder holds no configuration, so
// the parameter check refuses it with a box, during which the operator
// closes the window. "No" keeps it open; "yes" closes it while the run goes
// on (the program then ends without waiting for it).
TEST(WindowClosing, DuringARunAsksFirst) {
    const QString question = QStringLiteral("合区正在进行中, 确定要退出吗?");
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "yes" : "no");
        auto record = std::make_shared<DialogRecord>();
        TfrmMain window(std::make_unique<FakeDialogs>(record));
        window.show();
        bool runningAtBox = false;
        bool closed = false;
        record->onMessage = [&] {
            runningAtBox = window.MergeRunning();
            record->confirmAnswer = answer;
            closed = window.close();
        };
        window.ui().btn_startMerge->click();
        window.WaitForMerge();

        EXPECT_TRUE(runningAtBox);
        EXPECT_EQ(record->confirmations, QStringList{question});
        EXPECT_EQ(closed, answer);
        EXPECT_EQ(window.isVisible(), !answer);

        record->confirmations.clear();
        window.show();
        EXPECT_TRUE(window.close());  // no run: no question
        EXPECT_TRUE(record->confirmations.isEmpty());
    }
}

// During a run the status bar holds the step, the log file, its folder
// button, the time and the busy bar at the window's first size: a long log
// file path is shortened rather than crowd out the step or cut the button.
TEST_F(Window, StatusBarKeepsRoomForTheStepBesideALongLogFilePath) {
    window_.resize(930, 663);
    window_.show();
    const QString step = QStringLiteral("开始合并角色数据表...");
    const QString file = QStringLiteral("/home/operator/.local/share/olvek-merge/logs/") +
                         QStringLiteral("2026-12-13_02-55-41.log");
    window_.runStatus().Start(TRunStatus::TBar::Share);
    window_.runStatus().ShowStep(step);
    window_.logFileStatus().ShowFile(file);
    for (int pass = 0; pass < 3; ++pass) {  // the layout requests go up a level a pass
        QCoreApplication::processEvents();
    }

    QLabel* label = Find<QLabel>("lbl_logFile");
    QPushButton* button = Find<QPushButton>("btn_openLogFolder");
    EXPECT_EQ(label->text(), QStringLiteral("日志文件: ") + file);
    EXPECT_EQ(label->toolTip(), label->text());
    EXPECT_GE(label->width(), 120);
    EXPECT_GE(button->width(), button->sizeHint().width());
    // The step is drawn from a small margin up to the first permanent widget.
    const int labelLeft = label->mapTo(window_.ui().stat1, QPoint()).x();
    EXPECT_GT(labelLeft, window_.ui().stat1->fontMetrics().horizontalAdvance(step));
    EXPECT_FALSE(Find("prg_run")->isHidden());
    window_.runStatus().Finish(QStringLiteral("合区成功完成"));
}

// Where an operator looks for the window's log files: "logs" in the
// program's own folder of the data home (which this binary's main points at
// a temporary folder).
QString ExpectedLogFolder() {
    return qEnvironmentVariable("XDG_DATA_HOME") + QLatin1Char('/') +
           QCoreApplication::applicationName() + QStringLiteral("/logs");
}

// A run needing no database (the main folder holds no configuration) shows
// its log file, which holds the log pane's lines; the folder button opens
// the file's folder, or before any run the one runs write to.
TEST_F(Window, StatusBarShowsTheRunsLogFileAndOpensItsFolder) {
    QLabel* label = Find<QLabel>("lbl_logFile");
    Find<QPushButton>("btn_openLogFolder")->click();
    EXPECT_EQ(record_->openedFolders, QStringList{ExpectedLogFolder()});

    window_.ui().btn_startMerge->click();
    window_.WaitForMerge();

    const QString head = QStringLiteral("日志文件: ");
    ASSERT_TRUE(label->text().startsWith(head)) << label->text().toStdString();
    const QString path = label->text().mid(head.size());
    EXPECT_EQ(QFileInfo(path).path(), ExpectedLogFolder());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              window_.ui().mmlog->toPlainText() + QLatin1Char('\n'));
    Find<QPushButton>("btn_openLogFolder")->click();
    EXPECT_EQ(record_->openedFolders.back(), QFileInfo(path).path());
}

TEST_F(Window, AnUnwritableLogFolderIsShownAndTheRunGoesOn) {
    QTemporaryDir temp;
    QFile blocker(temp.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", blocker.fileName().toLocal8Bit());
    window_.ui().btn_startMerge->click();
    window_.WaitForMerge();
    qputenv("XDG_DATA_HOME", dataHome);

    const QString text = Find<QLabel>("lbl_logFile")->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("日志文件无法写入: ") + blocker.fileName() + '/'))
        << text.toStdString();
    EXPECT_EQ(window_.ui().mmlog->toPlainText().count('\n'), 0);  // the run's one line
    EXPECT_EQ(record_->messages.size(), 1u);
}

TEST_F(Window, RestoreWithoutAPartitionFolderShowsTheErrorOnly) {
    window_.ui().edt_MainServer->setText(QStringLiteral("/nowhere/"));
    window_.ui().btn_restoreBackup->click();
    EXPECT_EQ(record_->messages,
              (std::vector<ShownMessage>{{QStringLiteral("主分区配置文件不存在:/nowhere/Trel200/"
                                                         "DBConfig.xml"),
                                          QStringLiteral("错误"), merge::TMessageIcon::Error}}));
    EXPECT_TRUE(record_->backupLists.isEmpty());
    EXPECT_FALSE(window_.MergeRunning());
}

TEST(RestoreDialog, ListsTheBackupsAndRestoresTheSelectedOne) {
    merge::TBackup complete;
    complete.suffix = QStringLiteral("2026_12_13");
    complete.tables = QStringList{"players_1", "guilds_1", "merge_rename", "servers"};
    complete.characters = 4;
    complete.guilds = 2;
    complete.mergedServers = QStringLiteral("1,2,");
    merge::TBackup partial;
    partial.suffix = QStringLiteral("2026_12_13_2");
    partial.tables = QStringList{"merge_rename"};
    partial.missing = QStringList{"players_1", "guilds_1", "servers"};
    TRestoreDialog dialog({complete, partial});

    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("tbl_backups"));
    ASSERT_NE(table, nullptr);
    const auto row = [table](int r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) {
            cells << table->item(r, c)->text();
        }
        return cells;
    };
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(row(0), (QStringList{"2026_12_13", "players_1, guilds_1, merge_rename, servers", "-",
                                   "4", "2", "1,2,"}));
    EXPECT_EQ(row(1), (QStringList{"2026_12_13_2", "merge_rename", "players_1, guilds_1, servers",
                                   "-", "-", "-"}));

    QPushButton* restore = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_EQ(restore->text(), QStringLiteral("恢复"));
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_TRUE(dialog.ChosenSuffix().isEmpty());
    table->selectRow(1);
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_EQ(dialog.ChosenSuffix(), QStringLiteral("2026_12_13_2"));
}

TEST(WindowLifetime, DestroyingTheWindowDuringARunDoesNotWaitForItsBoxes) {
    auto record = std::make_shared<DialogRecord>();
    {
        TfrmMain window(std::make_unique<FakeDialogs>(record));
        window.ui().btn_startMerge->click();
    }  // the run's box was never shown: the window went first
    EXPECT_TRUE(record->messages.empty());
}

}  // namespace
}  // namespace olvek::app::test
