#pragma once

#include "app/Dialogs.h"
#include "app/RunStatus.h"
#include "merge/run/MergeRun.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Ui {
class TfrmMain;
}

namespace olvek::app {

class TLogFileStatus;
class TResultsView;

// The one main window: partition folders, delete options, the run buttons
// (merge, dry run, rename export, restore), the run log and the results of
// the last merge run beside it and, in the status bar, the run's status and
// its log file. A run (a merge, a dry run or a restore) goes on a worker
// thread so the window keeps repainting while a long statement runs; its log
// lines, boxes, progress and the buttons' enabling come back to this thread
// in order.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(std::unique_ptr<TDialogs> dialogs = std::make_unique<TQtDialogs>(),
                      QWidget* parent = nullptr);
    ~TfrmMain() override;

    Ui::TfrmMain& ui() { return *ui_; }
    TRunStatus& runStatus() { return *runStatus_; }
    TLogFileStatus& logFileStatus() { return *logFileStatus_; }
    // Whether a run, a merge, a dry run or a restore, goes on.
    bool MergeRunning() const;
    // Handles this thread's events until a running run has ended and
    // MergeFinished has been emitted.
    void WaitForMerge();

    void UpdateDeleteOptions();
    // Adds a finished run-log line to the pane; its message is the run's
    // current step.
    void AppendLogLine(const QString& line);

    // Test-only: handed to the merge run of each press of the start button
    // (TMergeRun::SetStepHook); called on the run's thread.
    void SetMergeStepHook(merge::TMergeRun::StepHook hook) { mergeStepHook_ = std::move(hook); }

signals:
    // Emitted on this thread when a run, a merge, a dry run or a restore,
    // has ended.
    void MergeFinished(olvek::merge::TRunOutcome outcome);

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void btn_SearchMainClick();
    void btn_addSubServerClick();
    void btn_delSubServerClick();
    void btn_startMergeClick();
    void btn_dryRunClick();
    void btn_exportRenamesClick();
    void btn_restoreBackupClick();
    void btn_tlsSettingsClick();
    void OpenLogFolder();

private:
    friend class TWindowFrontEnd;
    // What a merge run that reached its partition loop did.
    struct RunResults {
        bool dryRun = false;
        merge::TMergeSummary summary;
        QList<merge::TRenameRecord> renames;
    };
    // What a run started from the window tells it at its end.
    struct RunEnd {
        merge::TRunOutcome outcome;
        QString outcomeText;  // the status bar's words for the outcome
        std::optional<RunResults> results{};
    };
    using Run = std::function<RunEnd(merge::TMergeFrontEnd& frontEnd)>;

    // The chosen folder with a separator, when it is a partition folder;
    // otherwise the error box is shown and an empty text returned.
    // The chooser starts at the first of the preferred folders that exists,
    // else at the home folder.
    QString ChoosePartitionFolder(const QString& title, const QStringList& preferredStarts);
    merge::TDeleteOptions ReadDeleteOptions() const;
    // What a run started now is asked to do: the folders, options, cluster
    // nodes and log folder as the window shows them.
    merge::TRunRequest ReadRequest() const;
    // Starts a merge run of `kind` on a worker thread.
    void StartMerge(merge::TRunKind kind);
    // Starts `run` on a worker thread with the window as its front end; the
    // status bar's bar shows it as `bar`.
    void StartRun(Run run, TRunStatus::TBar bar);
    // The start, dry-run and restore buttons go together; the export waits
    // for a run that reached its loop.
    void SetRunButtonsEnabled(bool enabled);
    // The results tab: filled, titled after the kind of run, and shown when
    // the run succeeded; or emptied and out of reach.
    void ShowResults(const RunResults& results, merge::TRunOutcome outcome);
    void ClearResults();
    // The TLS mode in force beside its button.
    void ShowTlsMode();

    std::unique_ptr<Ui::TfrmMain> ui_;
    std::unique_ptr<TDialogs> dialogs_;
    std::unique_ptr<TRunStatus> runStatus_;
    TLogFileStatus* logFileStatus_;
    TResultsView* results_;
    QString lastChosenFolder_;
    db::TTlsSettings tls_;  // of every run's connections
    // Whether the results tab holds the results of the last run.
    bool exportable_ = false;
    merge::TMergeRun::StepHook mergeStepHook_;
    struct MergeWorker;
    std::unique_ptr<MergeWorker> worker_;
};

}  // namespace olvek::app
