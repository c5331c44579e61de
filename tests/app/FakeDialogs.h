#pragma once

#include "app/Dialogs.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace olvek::app::test {

struct ShownMessage {
    QString text;
    QString caption;
    merge::TMessageIcon icon;
    bool operator==(const ShownMessage&) const = default;
};

// What the window asked of its dialogs, and the answers it gets. The window
// owns the dialogs; the test keeps the shared record.
struct DialogRecord {
    QStringList folderAnswers;  // taken from the front; empty text = cancel
    QStringList folderTitles;
    QStringList folderStarts;
    std::vector<ShownMessage> messages;
    std::function<void()> onMessage;  // runs while a box "is open"
    bool confirmAnswer = false;
    QStringList confirmations;
    QString saveAnswer;  // empty text = cancel
    QStringList saveTitles;
    QString backupAnswer;                      // empty text = cancel
    QList<QList<merge::TBackup>> backupLists;  // each list offered
    QStringList openedFolders;
    std::optional<db::TTlsSettings> tlsAnswer;  // none = cancel
    QList<db::TTlsSettings> tlsShown;           // the settings each edit started from
};

class FakeDialogs : public TDialogs {
public:
    explicit FakeDialogs(std::shared_ptr<DialogRecord> record) : record_(std::move(record)) {}

    QString ChooseFolder(QWidget*, const QString& title, const QString& startFolder) override {
        record_->folderTitles << title;
        record_->folderStarts << startFolder;
        return record_->folderAnswers.isEmpty() ? QString() : record_->folderAnswers.takeFirst();
    }
    void ShowMessage(QWidget*, const QString& text, const QString& caption,
                     merge::TMessageIcon icon) override {
        record_->messages.push_back({text, caption, icon});
        if (record_->onMessage) {
            record_->onMessage();
        }
    }
    bool Confirm(QWidget*, const QString& text, const QString&) override {
        record_->confirmations << text;
        return record_->confirmAnswer;
    }
    QString ChooseSaveFile(QWidget*, const QString& title, const QString&,
                           const QString&) override {
        record_->saveTitles << title;
        return record_->saveAnswer;
    }
    QString ChooseBackup(QWidget*, const QList<merge::TBackup>& backups) override {
        record_->backupLists << backups;
        return record_->backupAnswer;
    }
    bool OpenFolder(const QString& folder) override {
        record_->openedFolders << folder;
        return true;
    }
    std::optional<db::TTlsSettings> EditTls(QWidget*, const db::TTlsSettings& current) override {
        record_->tlsShown << current;
        return record_->tlsAnswer;
    }

private:
    std::shared_ptr<DialogRecord> record_;
};

}  // namespace olvek::app::test
