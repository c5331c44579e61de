#pragma once

#include "app/Dialogs.h"
#include "app/RunStatus.h"
#include "merge/MergeRun.h"

#include <QMainWindow>

#include <memory>
#include <utility>

namespace Ui {
class TfrmMain;
}

namespace olvek::app {

// The one main window: partition folders, delete options, the start button,
// the run log and the run's status. A merge run goes on a worker thread so
// the window keeps repainting while a long statement runs; its log lines,
// boxes and the button's enabling come back to this thread in order.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(std::unique_ptr<TDialogs> dialogs = std::make_unique<TQtDialogs>(),
                      QWidget* parent = nullptr);
    ~TfrmMain() override;

    Ui::TfrmMain& ui() { return *ui_; }
    TRunStatus& runStatus() { return *runStatus_; }
    bool MergeRunning() const;
    // Handles this thread's events until a running merge has ended and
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
    // Emitted on this thread when a merge run has ended.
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

private:
    friend class TWindowFrontEnd;
    // The chosen folder with a separator, when it is a partition folder;
    // otherwise the error box is shown and an empty text returned.
    // The chooser starts at the first of the preferred folders that exists,
    // else at the home folder.
    QString ChoosePartitionFolder(const QString& title, const QStringList& preferredStarts);
    merge::TDeleteOptions ReadDeleteOptions() const;
    // Starts a merge run of `kind` on a worker thread.
    void StartRun(merge::TRunKind kind);
    // The start and dry-run buttons go together; the export waits for a run.
    void SetRunButtonsEnabled(bool enabled);

    std::unique_ptr<Ui::TfrmMain> ui_;
    std::unique_ptr<TDialogs> dialogs_;
    std::unique_ptr<TRunStatus> runStatus_;
    QString lastChosenFolder_;
    // The renames of the last run, exportable once a run reached its loop.
    QList<merge::TRenameRecord> renames_;
    bool exportable_ = false;
    merge::TMergeRun::StepHook mergeStepHook_;
    struct MergeWorker;
    std::unique_ptr<MergeWorker> worker_;
};

}  // namespace olvek::app
