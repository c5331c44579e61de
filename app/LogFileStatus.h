#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace olvek::app {

// The status bar's part about log files: the file the current or last run
// writes (or why it cannot be written) and a button that asks to open the
// log folder.
class TLogFileStatus : public QWidget {
    Q_OBJECT

public:
    explicit TLogFileStatus(QWidget* parent = nullptr);

    void ShowFile(const QString& path);
    void ShowFailure(const QString& path, const QString& reason);
    // The folder of the file shown; empty before the first run.
    QString Folder() const { return folder_; }

signals:
    void OpenFolderClicked();

private:
    void ShowText(const QString& text);

    QLabel* label_;
    QPushButton* openFolder_;
    QString folder_;
};

}  // namespace olvek::app
