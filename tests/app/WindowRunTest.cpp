// Whole merge runs started from the window's button against the throwaway
// MariaDB: the log pane's lines and the log file, the box, the buttons'
// enabling and the status bar during and after the run, for every way a run
// ends; the dry run and the rename export (to a file that cannot be written
// too); and the restore of a merge's backup chosen in the restore dialog, and
// one the server refuses.
#include "app/MainWindow.h"
#include "tests/app/FakeDialogs.h"
#include "tests/support/Partitions.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <optional>

namespace olvek::app::test {
namespace {

using merge::TMessageIcon;
using merge::TRunOutcome;
using olvek::test::TestPartition;
using olvek::test::TestPartitions;

// An expected log message (time stamp stripped): the whole text, or its start.
struct Line {
    QString text;
    bool prefix = false;
};
Line Starts(const QString& text) {
    return {text, true};
}

class WindowRun : public ::testing::Test {
public:
    WindowRun() : window_(std::make_unique<FakeDialogs>(record_)) {
        mainDB_ = db_.CreateDatabase();
        main_ = db_.AddPartition(1, mainDB_);
        sub_ = db_.AddPartition(2, db_.CreateDatabase());  // own database: accounts merge
        db_.AddAccount(main_.database, QStringLiteral("alice"));
        db_.AddAccount(sub_.database, QStringLiteral("alice"));
        db_.AddCharacter(main_, 10000000001, QStringLiteral("alice"), QStringLiteral("张三"), 60);
        db_.AddCharacter(main_, 10000000002, QStringLiteral("alice"), QStringLiteral("李四"), 10);
        db_.AddCharacter(sub_, 20000000001, QStringLiteral("alice"), QStringLiteral("张三"), 60);
        db_.AddGuild(main_, 10000000001, QStringLiteral("天下"));
        db_.AddGuild(sub_, 20000000001, QStringLiteral("天下"));

        window_.ui().edt_MainServer->setText(main_.folder);
        window_.ui().lst_subServer->addItem(sub_.folder);

        // Every change of the log pane and every box happens inside the run.
        QObject::connect(window_.ui().mmlog, &QPlainTextEdit::textChanged,
                         [this] { startEnabledWhileRunning_ |= RunButtonEnabled(); });
        record_->onMessage = [this] { startEnabledWhileRunning_ |= RunButtonEnabled(); };
    }

    // The buttons that start a run; the export button goes with them during
    // a run.
    std::vector<QPushButton*> RunButtons() {
        return {window_.ui().btn_startMerge, window_.ui().btn_dryRun,
                window_.ui().btn_restoreBackup};
    }
    bool RunButtonEnabled() {
        const std::vector<QPushButton*> buttons = RunButtons();
        return window_.ui().btn_exportRenames->isEnabled() ||
               std::any_of(buttons.begin(), buttons.end(),
                           [](const QPushButton* button) { return button->isEnabled(); });
    }

    // Presses the button (by default the start button) and waits for the
    // run's end.
    std::optional<TRunOutcome> Run(QPushButton* button = nullptr) {
        std::vector<TRunOutcome> finished;
        const QMetaObject::Connection spy =
            QObject::connect(&window_, &TfrmMain::MergeFinished,
                             [&finished](TRunOutcome outcome) { finished.push_back(outcome); });
        (button != nullptr ? button : window_.ui().btn_startMerge)->click();
        EXPECT_FALSE(RunButtonEnabled());
        window_.WaitForMerge();
        for (const QPushButton* runButton : RunButtons()) {
            EXPECT_TRUE(runButton->isEnabled()) << runButton->objectName().toStdString();
        }
        EXPECT_FALSE(startEnabledWhileRunning_);
        QObject::disconnect(spy);
        if (finished.size() != 1) {
            ADD_FAILURE() << "MergeFinished emitted " << finished.size() << " times";
            return std::nullopt;
        }
        return finished.front();
    }

    // The log pane's messages; every line starts with its time stamp.
    QStringList LogMessages() {
        static const QRegularExpression kStamp(
            QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\])"));
        QStringList messages;
        for (const QString& line : window_.ui().mmlog->toPlainText().split('\n')) {
            const QRegularExpressionMatch stamp = kStamp.match(line);
            EXPECT_TRUE(stamp.hasMatch()) << line.toStdString();
            messages << line.mid(stamp.capturedLength());
        }
        return messages;
    }

    // The log file the status bar names holds the log pane's lines: the
    // run's own, as every run writes a file of its own.
    void ExpectTheLogFileHoldsThePane() {
        const QString shown = window_.findChild<QLabel*>(QStringLiteral("lbl_logFile"))->text();
        QFile file(shown.mid(QStringLiteral("日志文件: ").size()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << shown.toStdString();
        EXPECT_EQ(QString::fromUtf8(file.readAll()),
                  window_.ui().mmlog->toPlainText() + QLatin1Char('\n'));
    }

    QString ServerAddress() const {
        const olvek::test::PartitionSettings settings = db_.SettingsFor(1, mainDB_);
        return QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
    }
    QString ConfigPath(const TestPartition& partition) const {
        return partition.folder + QStringLiteral("Trel200") + QDir::separator() +
               QStringLiteral("DBConfig.xml");
    }
    int MainCharacters() {
        return db_.Value(mainDB_, QStringLiteral("SELECT COUNT(*) FROM players_1")).toInt();
    }

    QString StatusMessage() { return window_.ui().stat1->currentMessage(); }
    QLabel* RunTime() { return window_.findChild<QLabel*>(QStringLiteral("lbl_runTime")); }
    QProgressBar* Bar() { return window_.findChild<QProgressBar*>(QStringLiteral("prg_run")); }

    TestPartitions db_;
    QString mainDB_;
    TestPartition main_;
    TestPartition sub_;
    std::shared_ptr<DialogRecord> record_ = std::make_shared<DialogRecord>();
    TfrmMain window_;
    bool startEnabledWhileRunning_ = false;
};

// The log's expected end, first to last; "{main}" and "{sub}" stand for the
// partitions' configuration paths, "{login}" for their login, "{server}" for
// their server's address. A log that must match as a whole
// starts with the run's first line.
struct Ending {
    const char* name;
    void (*arrange)(WindowRun&);
    std::vector<Line> logEnd;
    std::optional<ShownMessage> box;  // none: no box, or checked by the test
    TRunOutcome outcome;
    int mainCharactersAfter;
};

// The status bar's words for each outcome.
QString OutcomeText(TRunOutcome outcome) {
    switch (outcome) {
        case TRunOutcome::Success:
            return QStringLiteral("合区成功完成");
        case TRunOutcome::Refused:
            return QStringLiteral("检查未通过，未进行合区");
        case TRunOutcome::Failed:
            break;
    }
    return QStringLiteral("合区失败");
}

// The seconds of a run-time label ("已用时 00:01:05" during a run, "总用时 ..."
// after it), or -1 when the label reads otherwise.
int RunSeconds(const QString& label, const QString& expectedLead) {
    static const QRegularExpression kTime(QStringLiteral(R"(^(\S+) (\d\d):(\d\d):(\d\d)$)"));
    const QRegularExpressionMatch time = kTime.match(label);
    if (!time.hasMatch() || time.captured(1) != expectedLead) {
        ADD_FAILURE() << "run time: " << label.toStdString();
        return -1;
    }
    return (time.captured(2).toInt() * 60 + time.captured(3).toInt()) * 60 +
           time.captured(4).toInt();
}
// The main partition's record says the sub-partition was merged before: the
// guard refuses the run with a box, then logs the refusal.
void MarkTheSubAsMerged(WindowRun& t) {
    t.db_.Exec(t.mainDB_,
               QStringLiteral("UPDATE servers SET mergedServers='5,2,' WHERE serverId=1"));
}
// The main partition's guilds seen through a view: every check passes, and
// the driver's preparation fails when it makes the guilds' work table.
void MakeGuildsAView(olvek::test::TestPartitions& db, const QString& mainDB) {
    db.Exec(mainDB, QStringLiteral("RENAME TABLE guilds_1 TO guilds_away"));
    db.Exec(mainDB, QStringLiteral("CREATE VIEW guilds_1 AS SELECT * FROM guilds_away"));
}

const QString kSoFar = QStringLiteral("已用时");
const QString kTotal = QStringLiteral("总用时");

const QString kStart = QStringLiteral("开始检查参数设置...");
const QString kChecked = QStringLiteral("参数设置检查通过,开始测试数据库链接有效性...");
const QString kGuardText =
    QStringLiteral("主分区 servers.mergedServers 显示已经合并过[2]区数据了, 禁止重复合区。");
const std::vector<Line> kGatesPassed = {
    {kStart},
    {kChecked},
    {QStringLiteral("测试数据库链接:{main}")},
    {QStringLiteral("数据库连接 {server}: TLS 未加密")},
    {QStringLiteral("测试数据库链接:{sub}")},
    {QStringLiteral("数据库连接 {server}: TLS 未加密")},
    {QStringLiteral("数据连接测试通过...")},
    {QStringLiteral("检查数据库连接...")},
    {QStringLiteral("登录 {login} 没有 PROCESS 权限,只检查该登录的连接")},
    {QStringLiteral("没有其他连接")}};

std::vector<Line> Concat(std::vector<Line> lines, const std::vector<Line>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

const Ending kEndings[] = {
    {"CheckFailure",
     [](WindowRun& t) { t.window_.ui().lst_subServer->addItem(t.sub_.folder); },
     {{kStart}},
     ShownMessage{QStringLiteral("子分区存在相同的路径配置,请检查"), QStringLiteral("错误"),
                  TMessageIcon::Error},
     TRunOutcome::Refused,
     2},
    {"ConnectionFailure",
     [](WindowRun& t) {
         olvek::test::PartitionSettings settings = t.db_.SettingsFor(2, t.sub_.database);
         settings.password += QStringLiteral("-wrong");
         olvek::test::WritePartitionConfig(t.sub_.folder, settings);
     },
     {{kStart},
      {kChecked},
      {QStringLiteral("测试数据库链接:{main}")},
      {QStringLiteral("数据库连接 {server}: TLS 未加密")},
      {QStringLiteral("测试数据库链接:{sub}")},
      Starts(QStringLiteral("数据库链接失败:{sub} E:")),
      {QStringLiteral("数据连接测试失败...")}},
     std::nullopt,
     TRunOutcome::Refused,
     2},
    {"ClusterNodeNotAnAddress",
     [](WindowRun& t) {
         t.window_.ui().edt_clusterNodes->setText(QStringLiteral("db1:3306, db2"));
     },
     {{kStart},
      {kChecked},
      {QStringLiteral("数据库链接失败:集群节点地址 db2 无效,应为 host:port")},
      {QStringLiteral("数据连接测试失败...")}},
     std::nullopt,
     TRunOutcome::Refused,
     2},
    {"GuardRefusal", MarkTheSubAsMerged, Concat(kGatesPassed, {{kGuardText}}),
     ShownMessage{kGuardText, QStringLiteral("错误"), TMessageIcon::Warning}, TRunOutcome::Refused,
     2},
    {"PreparationError",
     [](WindowRun& t) { MakeGuildsAView(t.db_, t.mainDB_); },
     {{QStringLiteral("创建行会临时表: guilds_1_temp")},
      Starts(QStringLiteral("[异常] 停止合区工作,删除临时数据表:"))},
     ShownMessage{QStringLiteral("合区失败,请将错误日志反馈给技术人员。"), QStringLiteral("错误"),
                  TMessageIcon::Error},
     TRunOutcome::Failed,
     2},
    {"LoopFailure",
     [](WindowRun& t) {  // a character id that the main partition has already
         t.db_.AddCharacter(t.sub_, 10000000001, QStringLiteral("bob"), QStringLiteral("Bob"));
     },
     {Starts(QStringLiteral("[异常] 停止合区工作,删除临时数据表:")),
      Starts(QStringLiteral("合并报告: [2] 区 复制角色 2 个")),
      {QStringLiteral("合并报告: 主分区 [1] 区 角色 2 -> 2 个, 行会 1 -> 1 个")}},
     ShownMessage{QStringLiteral("合区失败,请将错误日志反馈给技术人员。"), QStringLiteral("错误"),
                  TMessageIcon::Error},
     TRunOutcome::Failed,
     2},
    {"Success",
     [](WindowRun&) {},
     {{QStringLiteral("完成合并: [2] 区 数据到 [1] 区")},
      {QStringLiteral("校验合并结果...")},
      {QStringLiteral("校验通过")},
      {QStringLiteral("设置合区时间...")},
      {QStringLiteral("设置合区服务器ID...")},
      {QStringLiteral("备份主分区数据...")},
      {QStringLiteral("数据备份完成,设置新表名")},
      {QStringLiteral("合并完成")},
      Starts(QStringLiteral("合并报告: [2] 区 复制角色 1 个")),
      {QStringLiteral("合并报告: 主分区 [1] 区 角色 2 -> 3 个, 行会 1 -> 2 个")}},
     ShownMessage{QStringLiteral("合区成功完成"), QStringLiteral("成功"),
                  TMessageIcon::Information},
     TRunOutcome::Success,
     3},
};

class WindowRunEnding : public WindowRun, public ::testing::WithParamInterface<Ending> {};

TEST_P(WindowRunEnding, ShowsItsLinesAndBoxAndReenablesTheButton) {
    const Ending& ending = GetParam();
    ending.arrange(*this);

    EXPECT_EQ(Run(), ending.outcome);

    const QStringList log = LogMessages();
    const auto expectedEnd = static_cast<qsizetype>(ending.logEnd.size());
    if (ending.logEnd.front().text == kStart) {
        EXPECT_EQ(log.size(), expectedEnd) << log.join('\n').toStdString();
    }
    ASSERT_GE(log.size(), expectedEnd) << log.join('\n').toStdString();
    for (qsizetype i = 0; i < expectedEnd; ++i) {
        const QString& actual = log[log.size() - expectedEnd + i];
        const Line& line = ending.logEnd[static_cast<std::size_t>(i)];
        const QString expected =
            QString(line.text)
                .replace(QStringLiteral("{main}"), ConfigPath(main_))
                .replace(QStringLiteral("{sub}"), ConfigPath(sub_))
                .replace(QStringLiteral("{login}"), db_.SettingsFor(1, mainDB_).user)
                .replace(QStringLiteral("{server}"), ServerAddress());
        EXPECT_TRUE(line.prefix ? actual.startsWith(expected) : actual == expected)
            << "log line: " << actual.toStdString() << "\nexpected: " << expected.toStdString();
    }

    if (ending.box) {
        EXPECT_EQ(record_->messages, std::vector<ShownMessage>{*ending.box});
    } else if (ending.outcome == TRunOutcome::Failed) {
        // An error the driver does not report itself: the default error box.
        ASSERT_EQ(record_->messages.size(), 1u);
        EXPECT_EQ(record_->messages[0].caption, QStringLiteral("Olvek数据合并工具"));
        EXPECT_EQ(record_->messages[0].icon, TMessageIcon::Error);
        EXPECT_TRUE(record_->messages[0].text.contains(QStringLiteral("guilds_1")))
            << record_->messages[0].text.toStdString();
    } else {
        EXPECT_TRUE(record_->messages.empty());
    }
    EXPECT_EQ(MainCharacters(), ending.mainCharactersAfter);
    ExpectTheLogFileHoldsThePane();

    EXPECT_EQ(StatusMessage(), OutcomeText(ending.outcome));
    EXPECT_GE(RunSeconds(RunTime()->text(), kTotal), 0);
    EXPECT_FALSE(RunTime()->isHidden());
    EXPECT_TRUE(Bar()->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Endings, WindowRunEnding, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

// The run works on what the window showed when the button was pressed: the
// list may change meanwhile, and the delete options are read from the
// controls (the level option drops the main partition's level-10 character).
TEST_F(WindowRun, TakesFoldersAndOptionsAsTheyWereAtTheStart) {
    window_.ui().chkCheckDelHum->click();
    window_.ui().se_relevel->setValue(1);
    window_.ui().btn_startMerge->click();
    window_.ui().lst_subServer->clear();
    window_.ui().se_level->setValue(100);
    window_.WaitForMerge();

    EXPECT_TRUE(LogMessages().contains(QStringLiteral("合并完成")));
    EXPECT_EQ(db_.Values(mainDB_, QStringLiteral("SELECT playerId FROM players_1 ORDER BY 1")),
              (QStringList{"10000000001", "20000000001"}));
    EXPECT_EQ(
        db_.Value(mainDB_, QStringLiteral("SELECT mergedServers FROM servers WHERE serverId=1")),
        QStringLiteral("2,"));
}

// A statement that takes long (here: held up by a lock on a work table an
// earlier run left) runs off the window's thread: the window goes on
// answering, and its list changes do not reach the run.
TEST_F(WindowRun, AnswersWhileAStatementRuns) {
    db_.Exec(mainDB_, QStringLiteral("CREATE TABLE players_1_temp LIKE players_1"));
    db_.Exec(mainDB_, QStringLiteral("LOCK TABLES players_1_temp WRITE"));
    window_.ui().btn_startMerge->click();
    // The line before the first statement on players_1_temp, which now waits.
    const QString waiting = QStringLiteral("创建角色临时表: players_1_temp");
    QDeadlineTimer deadline(30'000);
    while (!window_.ui().mmlog->toPlainText().contains(waiting) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    const bool reachedTheLock = window_.ui().mmlog->toPlainText().contains(waiting);
    const bool running = window_.MergeRunning();
    const bool startEnabled = window_.ui().btn_startMerge->isEnabled();
    record_->folderAnswers = {main_.folder};
    window_.ui().btn_addSubServer->click();
    const int listed = window_.ui().lst_subServer->count();
    db_.Exec(mainDB_, QStringLiteral("UNLOCK TABLES"));  // before any assertion ends the test
    window_.WaitForMerge();

    EXPECT_TRUE(reachedTheLock);
    EXPECT_TRUE(running);
    EXPECT_FALSE(startEnabled);
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(record_->messages.back().text, QStringLiteral("合区成功完成"));
    EXPECT_EQ(MainCharacters(), 3);
}

// A run held where the characters' merge begins: the status bar shows the
// step the log has reached, the time so far, ticking while the share done
// holds, and the share done; after the run, the outcome and the total time.
// The bar only ever rose, to 100.
TEST_F(WindowRun, StatusBarShowsTheStepTimeAndShareDuringARunAndTheOutcomeAfter) {
    std::atomic<bool> held = false;
    std::promise<void> release;
    window_.SetMergeStepHook([&held, go = release.get_future().share()](const QString& step) {
        if (step == QLatin1String("players")) {
            held = true;
            go.wait();
        }
    });
    QList<int> shares;
    QObject::connect(Bar(), &QProgressBar::valueChanged, [&shares](int value) { shares << value; });
    window_.ui().btn_startMerge->click();
    QDeadlineTimer deadline(30'000);
    while (!held && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    QCoreApplication::processEvents();  // the lines and shares posted before the hold
    const bool wasHeld = held;
    const QString lastLogMessage = LogMessages().back();
    const QString step = StatusMessage();
    const QString timeAtHold = RunTime()->text();
    const bool barShown = !Bar()->isHidden() && Bar()->minimum() == 0 && Bar()->maximum() == 100;
    const int shareAtHold = Bar()->value();
    QString timeLater = timeAtHold;
    deadline.setRemainingTime(5'000);
    while (timeLater == timeAtHold && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        timeLater = RunTime()->text();
    }
    const int shareLater = Bar()->value();
    release.set_value();  // before any assertion ends the test
    window_.WaitForMerge();

    EXPECT_TRUE(wasHeld);
    EXPECT_EQ(step, lastLogMessage);
    const int secondsAtHold = RunSeconds(timeAtHold, kSoFar);
    EXPECT_GE(secondsAtHold, 0);
    EXPECT_GT(RunSeconds(timeLater, kSoFar), secondsAtHold);
    EXPECT_TRUE(barShown);
    EXPECT_GT(shareAtHold, 0);
    EXPECT_LT(shareAtHold, 100);
    EXPECT_EQ(shareLater, shareAtHold);

    EXPECT_EQ(StatusMessage(), QStringLiteral("合区成功完成"));
    EXPECT_GT(RunSeconds(RunTime()->text(), kTotal), secondsAtHold);
    EXPECT_TRUE(Bar()->isHidden());
    ASSERT_FALSE(shares.isEmpty());
    EXPECT_EQ(std::adjacent_find(shares.begin(), shares.end(), std::greater_equal<>()),
              shares.end());
    EXPECT_EQ(shares.back(), 100);
}

// The total time is the run's own: the time its box stays open is the
// operator's, whether the box comes after the run's last line (a dry run) or
// before it (a refusal).
TEST_F(WindowRun, TotalTimeLeavesOutTheTimeTheBoxStaysOpen) {
    qint64 boxOpen = 0;
    record_->onMessage = [&boxOpen] {
        // As a modal box: an event loop of its own until the operator closes
        // it, long enough to show in whole seconds.
        QElapsedTimer open;
        open.start();
        QEventLoop box;
        QTimer::singleShot(2'000, &box, &QEventLoop::quit);
        box.exec();
        boxOpen = open.elapsed();
    };
    const struct {
        const char* what;
        void (*arrange)(WindowRun&);
        QPushButton* Ui::TfrmMain::*button;
    } cases[] = {
        {"the box after the last line", [](WindowRun&) {}, &Ui::TfrmMain::btn_dryRun},
        {"the box before the last line", MarkTheSubAsMerged, &Ui::TfrmMain::btn_startMerge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(*this);
        QElapsedTimer sincePress;
        sincePress.start();
        ASSERT_TRUE(Run(window_.ui().*c.button).has_value());
        const qint64 runAlone = sincePress.elapsed() - boxOpen;

        EXPECT_LE(RunSeconds(RunTime()->text(), kTotal), runAlone / 1000);
        EXPECT_EQ(record_->messages.size(), 1u);
        record_->messages.clear();
    }
}

// A sub-partition on another database server is refused unless the box is
// ticked; then it is migrated and merged.
TEST_F(WindowRun, MigratesSubPartitionsOfOtherServersWhenTicked) {
    olvek::test::TestPartitions remote(olvek::test::remoteMySqlServer());
    const TestPartition elsewhere = remote.AddPartition(2, remote.CreateDatabase());
    remote.AddAccount(elsewhere.database, QStringLiteral("alice"));
    remote.AddCharacter(elsewhere, 20000000001, QStringLiteral("alice"), QStringLiteral("张三"));
    window_.ui().lst_subServer->clear();
    window_.ui().lst_subServer->addItem(elsewhere.folder);
    EXPECT_EQ(Run(), TRunOutcome::Refused);
    window_.ui().chk_migrateSubs->click();
    EXPECT_EQ(Run(), TRunOutcome::Success);
    EXPECT_TRUE(LogMessages().contains(QStringLiteral("迁移完成")));
    EXPECT_EQ(MainCharacters(), 3);
}

// The TLS settings the operator chose reach the run and the backup listing,
// and the next start of the window: here the test server, which offers no
// TLS, is refused where TLS is required.
TEST_F(WindowRun, TheTlsSettingsReachTheRunAndTheNextStart) {
    EXPECT_EQ(window_.ui().lbl_tlsMode->text(), QStringLiteral("优先加密"));
    db::TTlsSettings require;
    require.mode = db::TTlsMode::Require;
    record_->tlsAnswer = require;
    window_.ui().btn_tlsSettings->click();
    EXPECT_EQ(record_->tlsShown, QList<db::TTlsSettings>{db::TTlsSettings()});
    EXPECT_EQ(window_.ui().lbl_tlsMode->text(), QStringLiteral("要求加密"));

    const QString refusal =
        QStringLiteral("数据库服务器 %1 未提供 TLS 加密连接").arg(ServerAddress());
    EXPECT_EQ(Run(), TRunOutcome::Refused);
    EXPECT_TRUE(LogMessages().filter(refusal).size() == 1)
        << LogMessages().join('\n').toStdString();
    EXPECT_EQ(MainCharacters(), 2);
    record_->messages.clear();
    window_.ui().btn_restoreBackup->click();
    ASSERT_EQ(record_->messages.size(), 1u);
    EXPECT_TRUE(record_->messages[0].text.contains(refusal))
        << record_->messages[0].text.toStdString();

    const auto again = std::make_shared<DialogRecord>();
    TfrmMain restarted(std::make_unique<FakeDialogs>(again));
    EXPECT_EQ(restarted.ui().lbl_tlsMode->text(), QStringLiteral("要求加密"));
    restarted.ui().btn_tlsSettings->click();  // cancelled: nothing changes
    EXPECT_EQ(again->tlsShown, QList<db::TTlsSettings>{require});
    EXPECT_EQ(restarted.ui().lbl_tlsMode->text(), QStringLiteral("要求加密"));
}

// After a run that ended in the driver's preparation, the button starts a
// new run, which drops and remakes the work tables left behind.
TEST_F(WindowRun, ARunAfterAPreparationErrorSucceeds) {
    MakeGuildsAView(db_, mainDB_);
    EXPECT_EQ(Run(), TRunOutcome::Failed);
    db_.Exec(mainDB_, QStringLiteral("DROP VIEW guilds_1"));
    db_.Exec(mainDB_, QStringLiteral("RENAME TABLE guilds_away TO guilds_1"));
    record_->messages.clear();

    EXPECT_EQ(Run(), TRunOutcome::Success);
    EXPECT_EQ(record_->messages.back().text, QStringLiteral("合区成功完成"));
    EXPECT_EQ(MainCharacters(), 3);
}

// The dry-run button runs the same merge and changes nothing; the renames it
// foresaw can be exported once it has reached its loop.
TEST_F(WindowRun, DryRunThroughItsButtonThenExportsTheRenames) {
    QPushButton& dryRun = *window_.ui().btn_dryRun;
    QPushButton& exportRenames = *window_.ui().btn_exportRenames;
    EXPECT_EQ(dryRun.text(), QStringLiteral("预演合并"));
    EXPECT_TRUE(dryRun.isEnabled());
    EXPECT_FALSE(exportRenames.isEnabled());

    bool enabledWhileRunning = false;
    record_->onMessage = [&] {
        enabledWhileRunning |= window_.ui().btn_startMerge->isEnabled() || dryRun.isEnabled() ||
                               exportRenames.isEnabled();
    };
    dryRun.click();
    EXPECT_FALSE(dryRun.isEnabled());
    EXPECT_FALSE(window_.ui().btn_startMerge->isEnabled());
    window_.WaitForMerge();
    EXPECT_FALSE(enabledWhileRunning);
    EXPECT_TRUE(dryRun.isEnabled());
    EXPECT_TRUE(exportRenames.isEnabled());
    ASSERT_EQ(record_->messages.size(), 1u);
    EXPECT_EQ(record_->messages[0],
              (ShownMessage{QStringLiteral("预演完成,未修改任何数据"), QStringLiteral("预演"),
                            TMessageIcon::Information}));
    EXPECT_EQ(StatusMessage(), QStringLiteral("预演完成,未修改任何数据"));
    EXPECT_EQ(MainCharacters(), 2);

    QTemporaryDir folder;
    record_->saveAnswer = folder.filePath(QStringLiteral("renames.csv"));
    exportRenames.click();
    QFile csv(record_->saveAnswer);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(),
              QByteArray("\xEF\xBB\xBFsrcServerId,targetServerId,type,src,target,isUUID\r\n"
                         "2,1,1,alice,alice1,0\r\n"
                         "2,1,2,\xE5\xBC\xA0\xE4\xB8\x89,S2.\xE5\xBC\xA0\xE4\xB8\x89,0\r\n"
                         "2,1,3,\xE5\xA4\xA9\xE4\xB8\x8B,S2.\xE5\xA4\xA9\xE4\xB8\x8B,0\r\n"));
    EXPECT_EQ(record_->saveTitles, QStringList{QStringLiteral("导出改名记录")});

    // A file that cannot be written: a box says which and why.
    record_->saveAnswer = folder.filePath(QStringLiteral("no-such-folder/renames.csv"));
    exportRenames.click();
    ASSERT_EQ(record_->messages.size(), 2u);
    const QString failed = QStringLiteral("无法写入文件: ") + record_->saveAnswer + '\n';
    EXPECT_TRUE(record_->messages[1].text.startsWith(failed))
        << record_->messages[1].text.toStdString();
    EXPECT_GT(record_->messages[1].text.size(), failed.size()) << "no reason given";
    EXPECT_EQ(record_->messages[1].caption, QStringLiteral("错误"));
    EXPECT_EQ(record_->messages[1].icon, TMessageIcon::Error);
    EXPECT_FALSE(QFileInfo::exists(record_->saveAnswer));

    // A run refused by a check has nothing to export.
    window_.ui().lst_subServer->addItem(sub_.folder);
    record_->onMessage = nullptr;
    dryRun.click();
    window_.WaitForMerge();
    EXPECT_FALSE(exportRenames.isEnabled());
}

// "恢复备份..." offers the main partition's backups and restores the chosen
// one off the window's thread once the operator has confirmed it; a cancel
// in either dialog starts nothing.
TEST_F(WindowRun, RestoresTheChosenBackupAfterConfirmation) {
    ASSERT_EQ(Run(), TRunOutcome::Success);
    const QStringList backups = db_.BackupSuffixes(mainDB_, QStringLiteral("players_1"));
    ASSERT_EQ(backups.size(), 1);
    const QString backup = backups[0];
    const QString question = QStringLiteral(
                                 "确定要恢复备份 %1 吗?\n"
                                 "当前的数据表将改名保存为 <表名>_undo_<恢复时间>。")
                                 .arg(backup);
    const struct {
        const char* what;
        QString chosen;
        bool confirmed;
        QStringList questions;
    } cancels[] = {
        {"dialog cancelled", QString(), true, {}},
        {"question answered no", backup, false, {question}},
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.what);
        record_->confirmations.clear();
        record_->backupAnswer = c.chosen;
        record_->confirmAnswer = c.confirmed;
        window_.ui().btn_restoreBackup->click();
        EXPECT_EQ(record_->confirmations, c.questions);
        EXPECT_FALSE(window_.MergeRunning());
    }
    EXPECT_EQ(MainCharacters(), 3);

    record_->backupAnswer = backup;
    record_->confirmAnswer = true;
    record_->confirmations.clear();
    record_->messages.clear();
    window_.ui().mmlog->clear();  // the merge's lines, with the buttons enabled
    startEnabledWhileRunning_ = false;
    // A restore has no share to show: its bar is a busy one.
    bool busyWhileRestoring = true;
    const QMetaObject::Connection busySpy = QObject::connect(
        window_.ui().mmlog, &QPlainTextEdit::textChanged,
        [&] { busyWhileRestoring &= !Bar()->isHidden() && Bar()->maximum() == 0; });
    EXPECT_EQ(Run(window_.ui().btn_restoreBackup), TRunOutcome::Success);
    QObject::disconnect(busySpy);
    EXPECT_TRUE(busyWhileRestoring);

    ASSERT_EQ(record_->backupLists.size(), 3);
    ASSERT_EQ(record_->backupLists.back().size(), 1);
    const merge::TBackup& offered = record_->backupLists.back()[0];
    EXPECT_EQ(offered.suffix, backup);
    EXPECT_EQ(offered.characters, 2);
    EXPECT_EQ(offered.guilds, 1);
    EXPECT_EQ(record_->confirmations, QStringList{question});
    EXPECT_EQ(record_->messages,
              (std::vector<ShownMessage>{{QStringLiteral("恢复备份成功完成"),
                                          QStringLiteral("成功"), TMessageIcon::Information}}));
    const QStringList log = LogMessages();
    EXPECT_EQ(log.front(), QStringLiteral("开始恢复备份: ") + backup);
    EXPECT_EQ(log.back(), QStringLiteral("恢复完成"));
    EXPECT_EQ(MainCharacters(), 2);
    ExpectTheLogFileHoldsThePane();
    EXPECT_EQ(StatusMessage(), QStringLiteral("恢复备份成功完成"));
    EXPECT_GE(RunSeconds(RunTime()->text(), kTotal), 0);
    EXPECT_TRUE(Bar()->isHidden());
    // The merge's renames are gone with the restore that followed it.
    EXPECT_FALSE(window_.ui().btn_exportRenames->isEnabled());

    // The same backup once more: its tables are the live ones now, so the
    // check refuses it.
    record_->messages.clear();
    EXPECT_EQ(Run(window_.ui().btn_restoreBackup), TRunOutcome::Refused);
    EXPECT_EQ(record_->messages.size(), 1u);
    EXPECT_EQ(StatusMessage(), QStringLiteral("检查未通过，未恢复备份"));
    EXPECT_EQ(MainCharacters(), 2);
}

// A restore that fails once past its checks (the live server names were
// widened since the merge, and a server added since has a name its backup's
// column cannot hold): the error box and the failure in the status bar, and
// the tables stay as they were.
TEST_F(WindowRun, ARestoreThatFailsShowsItsBoxAndChangesNothing) {
    ASSERT_EQ(Run(), TRunOutcome::Success);
    const QStringList backups = db_.BackupSuffixes(mainDB_, QStringLiteral("players_1"));
    ASSERT_EQ(backups.size(), 1);
    db_.Exec(mainDB_, QStringLiteral("ALTER TABLE servers MODIFY serverName varchar(64)"));
    db_.Exec(mainDB_, QStringLiteral("INSERT INTO servers (serverId, serverName) "
                                     "VALUES (7, REPEAT('长', 40))"));
    record_->backupAnswer = backups[0];
    record_->confirmAnswer = true;
    record_->messages.clear();
    window_.ui().mmlog->clear();  // the merge's lines, with the buttons enabled
    startEnabledWhileRunning_ = false;
    const QStringList tables = db_.Tables(mainDB_);

    EXPECT_EQ(Run(window_.ui().btn_restoreBackup), TRunOutcome::Failed);

    EXPECT_EQ(
        record_->messages,
        (std::vector<ShownMessage>{{QStringLiteral("恢复备份失败,请将错误日志反馈给技术人员。"),
                                    QStringLiteral("错误"), TMessageIcon::Error}}));
    EXPECT_TRUE(LogMessages().back().startsWith(QStringLiteral("[异常] 恢复备份失败:")))
        << LogMessages().back().toStdString();
    ExpectTheLogFileHoldsThePane();
    EXPECT_EQ(StatusMessage(), QStringLiteral("恢复备份失败"));
    EXPECT_EQ(db_.Tables(mainDB_), tables);
    EXPECT_EQ(MainCharacters(), 3);
}

}  // namespace
}  // namespace olvek::app::test
