#pragma once

#include "app/Dialogs.h"
#include "merge/MergeRun.h"

#include <QMainWindow>

#include <memory>

namespace Ui {
class TfrmMain;
}

namespace olvek::app {

// The one main window: partition folders, delete options, the start button
// and the run log. A merge run goes on a worker thread so the window keeps
// repainting while a long statement runs; its log lines, boxes and the
// button's enabling come back to this thread in order.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(std::unique_ptr<TDialogs> dialogs = std::make_unique<TQtDialogs>(),
                      QWidget* parent = nullptr);
    ~TfrmMain() override;

    Ui::TfrmMain& ui() { return *ui_; }
    bool MergeRunning() const;
    // Handles this thread's events until a running merge has ended and
    // MergeFinished has been emitted.
    void WaitForMerge();

    void UpdateDeleteOptions();
    void AppendLogLine(const QString& line);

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

private:
    friend class TWindowFrontEnd;
    // The chosen folder with a separator, when it is a partition folder;
    // otherwise the error box is shown and an empty text returned.
    // The chooser starts at the first of the preferred folders that exists,
    // else at the home folder.
    QString ChoosePartitionFolder(const QString& title, const QStringList& preferredStarts);
    merge::TDeleteOptions ReadDeleteOptions() const;

    std::unique_ptr<Ui::TfrmMain> ui_;
    std::unique_ptr<TDialogs> dialogs_;
    QString lastChosenFolder_;
    struct MergeWorker;
    std::unique_ptr<MergeWorker> worker_;
};

}  // namespace olvek::app
