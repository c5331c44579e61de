#pragma once

#include "db/TlsSettings.h"
#include "merge/record/FrontEnd.h"
#include "merge/restore/BackupList.h"

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace olvek::app {

// The modal dialogs of the main window and the one thing it asks of the
// desktop, replaceable in tests.
class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A folder chosen by the operator, who starts browsing at startFolder; an
    // empty text on cancel.
    virtual QString ChooseFolder(QWidget* parent, const QString& title,
                                 const QString& startFolder) = 0;
    virtual void ShowMessage(QWidget* parent, const QString& text, const QString& caption,
                             merge::TMessageIcon icon) = 0;
    // A yes/no question; true when the operator answers yes.
    virtual bool Confirm(QWidget* parent, const QString& text, const QString& caption) = 0;
    // A file to save to, chosen by the operator; an empty text on cancel.
    virtual QString ChooseSaveFile(QWidget* parent, const QString& title,
                                   const QString& suggestedFile, const QString& filter) = 0;
    // The suffix of the backup the operator chose to restore, or an empty
    // text on cancel.
    virtual QString ChooseBackup(QWidget* parent, const QList<merge::TBackup>& backups) = 0;
    // Shows a folder in the desktop's file manager; false when it cannot.
    virtual bool OpenFolder(const QString& folder) = 0;
    // The TLS settings as the operator edited `current`; none on cancel.
    virtual std::optional<db::TTlsSettings> EditTls(QWidget* parent,
                                                    const db::TTlsSettings& current) = 0;
};

// The platform's dialogs, message boxes and file manager.
class TQtDialogs : public TDialogs {
public:
    QString ChooseFolder(QWidget* parent, const QString& title,
                         const QString& startFolder) override;
    void ShowMessage(QWidget* parent, const QString& text, const QString& caption,
                     merge::TMessageIcon icon) override;
    bool Confirm(QWidget* parent, const QString& text, const QString& caption) override;
    QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& suggestedFile,
                           const QString& filter) override;
    QString ChooseBackup(QWidget* parent, const QList<merge::TBackup>& backups) override;
    bool OpenFolder(const QString& folder) override;
    std::optional<db::TTlsSettings> EditTls(QWidget* parent,
                                            const db::TTlsSettings& current) override;
};

}  // namespace olvek::app
