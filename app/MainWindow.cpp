/*
 * Runs the main window. It gathers the operator's folders and options into a run request, hands a
 * merge, dry run or restore to a worker thread, and shows what the run reports. The run talks back
 * through TWindowFrontEnd, which queues each log line, progress value, button state and log-file
 * notice onto the window's thread. It also blocks the worker on each message box until the
 * operator closes it. MergeWorker ties the front end and thread together: StartRun creates it,
 * WaitForMerge reaps it, and the destructor detaches the front end before waiting so no box can
 * hold up shutdown.
 */
#include "app/MainWindow.h"

#include "app/LogFileStatus.h"
#include "app/TlsDialog.h"
#include "app/TlsPreferences.h"
#include "app/WindowLayout.h"
#include "app/results/ResultsView.h"
#include "merge/record/LogFile.h"
#include "merge/record/RenamesCsv.h"
#include "merge/record/RunLog.h"
#include "merge/restore/RestoreRun.h"
#include "merge/run/NodeAddress.h"
#include "merge/sql/ErrorText.h"
#include "merge/sql/Partition.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace olvek::app {

namespace {

// The log reads as a console: lime on black, monospaced, in a face that also
// has Chinese (fonts-wqy-microhei), or any monospaced face where that one is
// missing.
void LookLikeAConsole(QPlainTextEdit& log) {
    QPalette palette = log.palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, QColor(0, 255, 0));  // lime
    log.setPalette(palette);
    QFont font = log.font();
    // The TypeWriter hint below lets Qt pick a monospaced substitute when this family is not
    // installed.
    font.setFamily(QStringLiteral("WenQuanYi Micro Hei Mono"));
    font.setStyleHint(QFont::TypeWriter);
    log.setFont(font);
}

// The status bar's words for how a run of one kind ended.
struct TOutcomeTexts {
    QString success;
    QString refused;
    QString failed;

    // Failed is also the fallback: an outcome that is not matched in the switch lands after it and
    // reads as failed.
    QString Of(merge::TRunOutcome outcome) const {
        switch (outcome) {
            case merge::TRunOutcome::Success:
                return success;
            case merge::TRunOutcome::Refused:
                return refused;
            case merge::TRunOutcome::Failed:
                break;
        }
        return failed;
    }
};

const TOutcomeTexts kMergeOutcomes{QStringLiteral("合区成功完成"),
                                   QStringLiteral("检查未通过，未进行合区"),
                                   QStringLiteral("合区失败")};
// A dry run that is refused or fails reads the same as a real merge. Only its success text
// differs, saying nothing was changed.
const TOutcomeTexts kDryRunOutcomes{QStringLiteral("预演完成,未修改任何数据"),
                                    kMergeOutcomes.refused, kMergeOutcomes.failed};
const TOutcomeTexts kRestoreOutcomes{QStringLiteral("恢复备份成功完成"),
                                     QStringLiteral("检查未通过，未恢复备份"),
                                     QStringLiteral("恢复备份失败")};

}  // namespace

// A run's view of the window, used from the worker thread: everything it
// shows is posted to the window's thread, in order. A box holds the run until
// the operator has closed it, or until the window detaches itself on its way
// out (it then waits for the run and must not wait for a box it will never
// show).
class TWindowFrontEnd : public merge::TMergeFrontEnd {
public:
    explicit TWindowFrontEnd(TfrmMain& window) : window_(&window) {}

    // Each call posts a copy of its arguments to the window's thread. Queued calls to one receiver
    // are handled in posting order, so lines appear in the order the run wrote them.
    void Log(const QString& line) override {
        QMetaObject::invokeMethod(
            window_, [window = window_, line] { window->AppendLogLine(line); },
            Qt::QueuedConnection);
    }
    void Message(const QString& text, const QString& caption, merge::TMessageIcon icon) override {
        // The mutex guards detached_ and both box counters, which the posted lambda and Detach
        // also touch.
        std::unique_lock lock(mutex_);
        if (detached_) {
            return;
        }
        // Boxes are numbered from 1. The worker blocks on each one, so only one box is outstanding
        // at a time and boxesClosed_ advances to each number in turn.
        const quint64 box = ++boxesAsked_;
        QMetaObject::invokeMethod(
            window_,
            [this, window = window_, text, caption, icon, box] {
                // The run's clock is paused while the modal box is open and resumed once it is
                // closed.
                window->runStatus_->PauseClock();
                window->dialogs_->ShowMessage(window, text, caption, icon);
                window->runStatus_->ResumeClock();
                // The lock is taken only after the box has closed. The worker's wait has released
                // it in the meantime, so holding it across the modal call is never needed.
                const std::lock_guard closed(mutex_);
                boxesClosed_ = box;
                boxClosed_.notify_all();
            },
            Qt::QueuedConnection);
        // wait releases the mutex while blocked and rechecks the predicate on every wake-up, so a
        // spurious wake does not end it. For example, the second box gets number 2 and returns
        // once boxesClosed_ reaches 2, or at once when Detach sets detached_.
        boxClosed_.wait(lock, [&] { return detached_ || boxesClosed_ >= box; });
    }
    void SetStartEnabled(bool enabled) override {
        QMetaObject::invokeMethod(
            window_, [window = window_, enabled] { window->SetRunButtonsEnabled(enabled); },
            Qt::QueuedConnection);
    }
    void Progress(int percent) override {
        QMetaObject::invokeMethod(
            window_, [window = window_, percent] { window->runStatus_->ShowProgress(percent); },
            Qt::QueuedConnection);
    }
    void LogFileOpened(const QString& path) override {
        QMetaObject::invokeMethod(
            window_, [window = window_, path] { window->logFileStatus_->ShowFile(path); },
            Qt::QueuedConnection);
    }
    void LogFileFailed(const QString& path, const QString& reason) override {
        QMetaObject::invokeMethod(
            window_,
            [window = window_, path, reason] { window->logFileStatus_->ShowFailure(path, reason); },
            Qt::QueuedConnection);
    }

    // Called on the window's thread; boxes no longer hold the run.
    void Detach() {
        // Set under the lock, then notified. This wakes a worker blocked on a box and makes any
        // later Message call return at once, so the destructor's wait for the thread cannot hang
        // on a box.
        const std::lock_guard lock(mutex_);
        detached_ = true;
        boxClosed_.notify_all();
    }

private:
    TfrmMain* const window_;

    std::mutex mutex_;
    std::condition_variable boxClosed_;
    quint64 boxesAsked_ = 0;
    quint64 boxesClosed_ = 0;
    bool detached_ = false;
};

// Lives from a run's start until WaitForMerge resets it or the window is destroyed. The thread's
// function holds a raw pointer to frontEnd, so frontEnd must outlive the thread.
struct TfrmMain::MergeWorker {
    std::unique_ptr<TWindowFrontEnd> frontEnd;
    std::unique_ptr<QThread> thread;
    bool finished = false;  // MergeFinished has been emitted
};

TfrmMain::TfrmMain(std::unique_ptr<TDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::TfrmMain>()),
      dialogs_(std::move(dialogs)),
      logFileStatus_(new TLogFileStatus(this)),
      results_(new TResultsView),
      tls_(LoadTlsPreferences()) {
    ui_->setupUi(this);
    LookLikeAConsole(*ui_->mmlog);
    ui_->tab_results->layout()->addWidget(results_);
    // The results tab starts empty and disabled until a run fills it.
    ClearResults();
    ui_->stat1->addPermanentWidget(logFileStatus_);
    connect(logFileStatus_, &TLogFileStatus::OpenFolderClicked, this, &TfrmMain::OpenLogFolder);
    // Made after setupUi because it needs the status bar that setupUi creates.
    runStatus_ = std::make_unique<TRunStatus>(*ui_->stat1);
    // Default split in pixels. Stretch factors 0 and 1 give any extra width to the right pane
    // only.
    ui_->spl->setSizes({429, 489});
    ui_->spl->setStretchFactor(0, 0);
    ui_->spl->setStretchFactor(1, 1);
    RestoreWindowLayout(*this, *ui_->spl);
    connect(ui_->chkCheckDelHum, &QCheckBox::clicked, this, &TfrmMain::UpdateDeleteOptions);
    connect(ui_->chkCheckDelHumLoginDay, &QCheckBox::clicked, this, &TfrmMain::UpdateDeleteOptions);
    connect(ui_->btn_SearchMain, &QPushButton::clicked, this, &TfrmMain::btn_SearchMainClick);
    connect(ui_->btn_addSubServer, &QPushButton::clicked, this, &TfrmMain::btn_addSubServerClick);
    connect(ui_->btn_delSubServer, &QPushButton::clicked, this, &TfrmMain::btn_delSubServerClick);
    connect(ui_->btn_startMerge, &QPushButton::clicked, this, &TfrmMain::btn_startMergeClick);
    connect(ui_->btn_dryRun, &QPushButton::clicked, this, &TfrmMain::btn_dryRunClick);
    connect(ui_->btn_exportRenames, &QPushButton::clicked, this, &TfrmMain::btn_exportRenamesClick);
    connect(ui_->btn_restoreBackup, &QPushButton::clicked, this, &TfrmMain::btn_restoreBackupClick);
    connect(ui_->btn_tlsSettings, &QPushButton::clicked, this, &TfrmMain::btn_tlsSettingsClick);
    // Run once so the spin boxes' enabled state matches the check boxes' initial state from the
    // form.
    UpdateDeleteOptions();
    ShowTlsMode();
}

TfrmMain::~TfrmMain() {
    // No event of the run is handled any more: let it end without its boxes.
    if (worker_) {
        worker_->frontEnd->Detach();
        worker_->thread->wait();
    }
}

void TfrmMain::UpdateDeleteOptions() {
    // Level and relevel follow the low-level delete box, and login days the idle box.
    // ReadDeleteOptions reads the values even while they are disabled.
    ui_->se_level->setEnabled(ui_->chkCheckDelHum->isChecked());
    ui_->se_relevel->setEnabled(ui_->chkCheckDelHum->isChecked());
    ui_->seLoginDay->setEnabled(ui_->chkCheckDelHumLoginDay->isChecked());
}

void TfrmMain::AppendLogLine(const QString& line) {
    ui_->mmlog->appendPlainText(line);
    // The status bar's current step is the message part of each line, as LogLineMessage takes it
    // out.
    runStatus_->ShowStep(merge::LogLineMessage(line));
}

merge::TRunRequest TfrmMain::ReadRequest() const {
    merge::TRunRequest request;
    request.mainFolder = ui_->edt_MainServer->text();
    // Sub-folders go into the request in list order.
    for (int i = 0; i < ui_->lst_subServer->count(); ++i) {
        request.subFolders << ui_->lst_subServer->item(i)->text();
    }
    request.deleteOptions = ReadDeleteOptions();
    request.migrateSubs = ui_->chk_migrateSubs->isChecked();
    // Every run writes its log under the default log folder, not one the operator picks.
    request.logFolder = merge::DefaultLogFolder();
    request.clusterNodes = merge::SplitNodeAddresses(ui_->edt_clusterNodes->text());
    // The request holds its own TLS settings, so a TLS edit made during a run applies only to
    // later runs.
    request.tls = tls_;
    return request;
}

merge::TDeleteOptions TfrmMain::ReadDeleteOptions() const {
    merge::TDeleteOptions options;
    options.delBelowLevel = ui_->chkCheckDelHum->isChecked();
    // cleanText is the spin box's text without prefix or suffix. SpinBoxValue turns it into the
    // option's value.
    options.level = merge::SpinBoxValue(ui_->se_level->cleanText());
    options.relevel = merge::SpinBoxValue(ui_->se_relevel->cleanText());
    options.delIdle = ui_->chkCheckDelHumLoginDay->isChecked();
    options.loginDays = merge::SpinBoxValue(ui_->seLoginDay->cleanText());
    options.delFlagged = ui_->chk_deleteFlagChr->isChecked();
    return options;
}

QString TfrmMain::ChoosePartitionFolder(const QString& title, const QStringList& preferredStarts) {
    QString start = QDir::homePath();
    // The first entry that is non-empty and an existing folder wins, cleaned to an absolute path.
    // For example, {"", "/srv/p2"} starts at /srv/p2 when it exists, and {"", ""} starts at the
    // home folder.
    for (const QString& preferred : preferredStarts) {
        const QFileInfo folder(preferred);
        if (!preferred.isEmpty() && folder.isDir()) {
            start = QDir::cleanPath(folder.absoluteFilePath());
            break;
        }
    }
    QString folder = dialogs_->ChooseFolder(this, title, start);
    if (folder.isEmpty()) {
        return QString();
    }
    lastChosenFolder_ = folder;  // even a refused one: the operator was looking there
    // The path is turned into partition form before the check, so the checked and returned folders
    // are the same text.
    folder = merge::PartitionFolder(folder);
    if (!merge::IsPartitionFolder(folder)) {
        // The message names the config file that was expected inside the chosen folder.
        dialogs_->ShowMessage(this,
                              QStringLiteral("不是有效的分区路径,未找到 : %1")
                                  .arg(config::PartitionConfigFileName(folder)),
                              merge::kErrorCaption, merge::TMessageIcon::Error);
        return QString();
    }
    return folder;
}

// "..." starts where the main edit box points, "+" where the last choice
// was (sub-partitions tend to lie side by side); each falls back on the other.
void TfrmMain::btn_SearchMainClick() {
    const QString folder = ChoosePartitionFolder(QStringLiteral("请选择主分区路径"),
                                                 {ui_->edt_MainServer->text(), lastChosenFolder_});
    if (!folder.isEmpty()) {
        ui_->edt_MainServer->setText(folder);
    }
}

void TfrmMain::btn_addSubServerClick() {
    const QString folder = ChoosePartitionFolder(QStringLiteral("请选择子分区路径"),
                                                 {lastChosenFolder_, ui_->edt_MainServer->text()});
    if (!folder.isEmpty()) {
        ui_->lst_subServer->addItem(folder);
    }
}

void TfrmMain::btn_delSubServerClick() {
    // Walks backwards so that removing a row does not shift an unvisited one. takeItem hands the
    // item over to the caller, hence the delete.
    for (int i = ui_->lst_subServer->count() - 1; i >= 0; --i) {
        if (ui_->lst_subServer->item(i)->isSelected()) {
            delete ui_->lst_subServer->takeItem(i);
        }
    }
}

void TfrmMain::btn_startMergeClick() {
    StartMerge(merge::TRunKind::Merge);
}

void TfrmMain::btn_dryRunClick() {
    StartMerge(merge::TRunKind::DryRun);
}

void TfrmMain::btn_restoreBackupClick() {
    // Nothing is listed or restored while a run goes on.
    if (MergeRunning()) {
        return;
    }
    QList<merge::TBackup> backups;
    try {
        // ListBackups runs synchronously on the window's thread. Any std::exception it throws
        // becomes an error box and no chooser is shown.
        backups = merge::ListBackups(ui_->edt_MainServer->text(), tls_);
    } catch (const std::exception& error) {
        dialogs_->ShowMessage(this, merge::ErrorText(error), merge::kErrorCaption,
                              merge::TMessageIcon::Error);
        return;
    }
    const QString suffix = dialogs_->ChooseBackup(this, backups);
    // Cancelling either the chooser or the confirmation ends here without a run. Short-circuiting
    // keeps the confirmation from showing after a cancel.
    if (suffix.isEmpty() ||
        !dialogs_->Confirm(this,
                           QStringLiteral("确定要恢复备份 %1 吗?\n"
                                          "当前的数据表将改名保存为 <表名>_undo_<恢复时间>。")
                               .arg(suffix),
                           QStringLiteral("恢复备份"))) {
        return;
    }
    // A restore is one statement after its checks: it has no share to show.
    StartRun(
        [request = ReadRequest(), suffix](merge::TMergeFrontEnd& frontEnd) {
            const merge::TRunOutcome outcome = merge::TRestoreRun(frontEnd, request, suffix).Run();
            return RunEnd{.outcome = outcome, .outcomeText = kRestoreOutcomes.Of(outcome)};
        },
        TRunStatus::TBar::Busy);
}

// The settings apply to the runs started from now on, and to the next start
// of the program.
void TfrmMain::btn_tlsSettingsClick() {
    const std::optional<db::TTlsSettings> tls = dialogs_->EditTls(this, tls_);
    // A cancelled edit leaves both tls_ and the saved preferences untouched.
    if (!tls) {
        return;
    }
    tls_ = *tls;
    SaveTlsPreferences(tls_);
    ShowTlsMode();
}

void TfrmMain::ShowTlsMode() {
    // The label shows the effective mode that runs will use.
    ui_->lbl_tlsMode->setText(TlsModeText(tls_.EffectiveMode()));
}

void TfrmMain::OpenLogFolder() {
    // Before the first run there is no file: the folder runs write to.
    QString folder = logFileStatus_->Folder();
    if (folder.isEmpty()) {
        folder = merge::DefaultLogFolder();
    }
    // The folder is made first so that there is something to open before any run has written
    // there.
    QDir().mkpath(folder);
    if (!dialogs_->OpenFolder(folder)) {
        dialogs_->ShowMessage(this, QStringLiteral("无法打开日志文件夹: ") + folder,
                              merge::kErrorCaption, merge::TMessageIcon::Error);
    }
}

void TfrmMain::SetRunButtonsEnabled(bool enabled) {
    ui_->btn_startMerge->setEnabled(enabled);
    ui_->btn_dryRun->setEnabled(enabled);
    ui_->btn_restoreBackup->setEnabled(enabled);
    // Export also needs shown results, so enabling the run buttons alone does not enable it.
    ui_->btn_exportRenames->setEnabled(enabled && exportable_);
}

void TfrmMain::StartMerge(merge::TRunKind kind) {
    StartRun(
        [kind, request = ReadRequest(),
         stepHook = mergeStepHook_](merge::TMergeFrontEnd& frontEnd) {
            merge::TMergeRun run(frontEnd, request, kind);
            run.SetStepHook(stepHook);
            const merge::TRunResult result = run.Run();
            const bool dryRun = kind == merge::TRunKind::DryRun;
            RunEnd end{
                .outcome = result.outcome,
                .outcomeText = (dryRun ? kDryRunOutcomes : kMergeOutcomes).Of(result.outcome)};
            // Results are kept only for a run that passed its gates. A refused run leaves the
            // results tab cleared.
            if (result.passedGates) {
                end.results = RunResults{dryRun, result.summary, result.renames};
            }
            return end;
        },
        TRunStatus::TBar::Share);
}

void TfrmMain::StartRun(Run run, TRunStatus::TBar bar) {
    // A press while a run goes on is ignored.
    if (MergeRunning()) {
        return;
    }
    // A thread that has ended may still have its end call queued. WaitForMerge handles it first,
    // so the old run's results and button state cannot land after this run has started.
    WaitForMerge();  // reap the thread of an earlier run
    ClearResults();
    SetRunButtonsEnabled(false);
    ui_->pgc_right->setCurrentWidget(ui_->tab_log);
    runStatus_->Start(bar);
    worker_ = std::make_unique<MergeWorker>();
    worker_->frontEnd = std::make_unique<TWindowFrontEnd>(*this);
    worker_->thread.reset(
        QThread::create([this, frontEnd = worker_->frontEnd.get(), run = std::move(run)] {
            // run executes on the worker thread. Its RunEnd is copied into the call posted back to
            // the window.
            const RunEnd end = run(*frontEnd);
            QMetaObject::invokeMethod(
                this,
                [this, end] {
                    // Set first, on the window's thread; WaitForMerge's loop waits for this flag.
                    worker_->finished = true;
                    if (end.results) {
                        ShowResults(*end.results, end.outcome);
                    }
                    SetRunButtonsEnabled(true);
                    runStatus_->Finish(end.outcomeText);
                    // Emitted last, after the results, buttons and status bar already show the
                    // end.
                    emit MergeFinished(end.outcome);
                },
                Qt::QueuedConnection);
        }));
    worker_->thread->start();
}

void TfrmMain::btn_exportRenamesClick() {
    const QString file = dialogs_->ChooseSaveFile(
        this, QStringLiteral("导出改名记录"), QDir::home().filePath(QStringLiteral("renames.csv")),
        QStringLiteral("CSV (*.csv)"));
    if (file.isEmpty()) {
        return;
    }
    QSaveFile csv(file);
    // With QSaveFile, an existing file is replaced only on commit. An uncommitted one is discarded
    // when csv goes out of scope. The rows written are those the results view shows.
    const QString problem = merge::SaveRenamesCsv(csv, results_->ShownRenames());
    if (!problem.isEmpty()) {
        dialogs_->ShowMessage(this, QStringLiteral("无法写入文件: %1\n%2").arg(file, problem),
                              merge::kErrorCaption, merge::TMessageIcon::Error);
    }
}

bool TfrmMain::MergeRunning() const {
    // isRunning turns false as soon as the run function returns, possibly before its queued end
    // has been handled; the finished flag covers that gap.
    return worker_ && worker_->thread->isRunning();
}

void TfrmMain::WaitForMerge() {
    // The run's lines, boxes and end come through this thread's events.
    while (worker_ && !worker_->finished) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (worker_) {
        worker_->thread->wait();
        worker_.reset();
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Asked only while a run goes on. After a yes, the window closes and its destructor detaches
    // the run and waits for it.
    if (MergeRunning() &&
        !dialogs_->Confirm(this, QStringLiteral("合区正在进行中, 确定要退出吗?"), windowTitle())) {
        event->ignore();
        return;
    }
    SaveWindowLayout(*this, *ui_->spl);
    event->accept();
}

void TfrmMain::ShowResults(const RunResults& results, merge::TRunOutcome outcome) {
    results_->Show(results.summary, results.renames);
    exportable_ = true;
    // The tab is looked up by its widget, so its position in the tab bar does not matter.
    const int tab = ui_->pgc_right->indexOf(ui_->tab_results);
    ui_->pgc_right->setTabText(
        tab, results.dryRun ? QStringLiteral("预演结果") : QStringLiteral("合并结果"));
    ui_->pgc_right->setTabEnabled(tab, true);
    // A failed run's log says what went wrong: it stays in front.
    if (outcome == merge::TRunOutcome::Success) {
        ui_->pgc_right->setCurrentWidget(ui_->tab_results);
    }
}

void TfrmMain::ClearResults() {
    results_->Clear();
    exportable_ = false;
    const int tab = ui_->pgc_right->indexOf(ui_->tab_results);
    // The title goes back to the merge wording until a dry run's results rename it.
    ui_->pgc_right->setTabText(tab, QStringLiteral("合并结果"));
    ui_->pgc_right->setTabEnabled(tab, false);
}

}  // namespace olvek::app
