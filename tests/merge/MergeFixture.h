#pragma once

#include "db/uDBEngine.h"
#include "merge/record/FrontEnd.h"
#include "merge/run/MergeRun.h"
#include "merge/run/RunRequest.h"
#include "merge/sql/MergeDatabase.h"
#include "tests/support/Partitions.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestMySql.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <thread>

namespace olvek::test {

// The partitions most merge tests start from: main partition 5 with two
// sub-partitions, 2 in the main database and 3 in a database of its own. Its
// names clash in every way the rename rules handle (a UUID case included),
// and some hold quotes, backslashes and Chinese text. The main partition's
// merged-servers list is "5,"; it has 4 characters and each sub 3.
struct TMergeScene {
    TestPartition main;
    TestPartition sub2;
    TestPartition sub3;
    QString mainDb;
    QString subDb;
    QString mainFolder;
    QStringList subFolders;
};
// `mainTag` and `subTag` end the two database names.
TMergeScene BuildMergeScene(TestPartitions& partitions, const QString& mainTag = QString(),
                            const QString& subTag = QString());

// What the already-merged guard says of a run of `request`: its refusal (or
// any other error it raised), empty when it lets the run go on.
QString GuardRefusal(const merge::TRunRequest& request);

// Sends `sql` to `server` as its administrator from a session of its own,
// on `writer`, as a game server left running would, and returns once the
// server shows it waiting for a table lock (a failure of the test when it
// does not). Its current database is none of the partitions', so no session
// check sees it.
void StartLateWriter(std::thread& writer, const MySqlServer& server, const QString& sql);
// The same for a tool's `statements` on one session, as `login` (the
// administrator's when null) with `database` current: returns once the first
// waits for a table (for its lock or for a flush); the others follow it.
void StartLateTool(std::thread& tool, const MySqlServer& server, const QStringList& statements,
                   const QString& database = QStringLiteral("mysql"),
                   const PartitionSettings* login = nullptr);

// Calls `action` once, when `run` first reaches `step`.
void CallOnceAt(merge::TMergeRun& run, const char* step, std::function<void()> action);

// A front end that records everything a run shows.
class TRecordingFrontEnd : public merge::TMergeFrontEnd {
public:
    struct Box {
        QString text;
        QString caption;
        merge::TMessageIcon icon;
    };

    TRecordingFrontEnd();

    QString mainFolder;
    QStringList subFolders;
    merge::TDeleteOptions options;
    bool migrateSubs = false;
    QString logFolder;  // a temporary folder of its own unless set
    QStringList clusterNodes;
    db::TTlsSettings tls;
    QStringList lines;   // without their time stamps
    QStringList logged;  // as received, time stamps included
    QList<Box> boxes;
    QList<bool> startEnabled;  // every change of the start button
    QStringList logFiles;      // each file told opened
    QStringList logFailures;   // "path: reason" of each failure told
    QList<int> progress;       // each percent told

    // The run these fields ask for.
    merge::TRunRequest Request() const {
        return {mainFolder, subFolders, options, migrateSubs, logFolder, clusterNodes, tls};
    }
    void Log(const QString& line) override;
    void Message(const QString& text, const QString& caption, merge::TMessageIcon icon) override {
        boxes.append({text, caption, icon});
    }
    void SetStartEnabled(bool enabled) override { startEnabled << enabled; }
    void LogFileOpened(const QString& path) override { logFiles << path; }
    void LogFileFailed(const QString& path, const QString& reason) override {
        logFailures << path + QStringLiteral(": ") + reason;
    }
    void Progress(int percent) override { progress << percent; }

private:
    QTemporaryDir logs_;
};

// Sets the global max_binlog_cache_size of the server of `admin` (a login
// that may) for the sessions opened while it lives, and gives it back.
class TBinlogCacheLimit {
public:
    TBinlogCacheLimit(db::TDBManager& admin, qint64 bytes);
    ~TBinlogCacheLimit();
    TBinlogCacheLimit(const TBinlogCacheLimit&) = delete;
    TBinlogCacheLimit& operator=(const TBinlogCacheLimit&) = delete;

private:
    db::TDBManager& admin_;
    QString before_;
};

// Passes statements on to another database and records each one sent.
class TRecordingDatabase : public merge::TMergeDatabase {
public:
    explicit TRecordingDatabase(merge::TMergeDatabase& inner) : inner_(inner) {}

    QStringList statements;
    // The statements that start with `head`.
    QStringList StartingWith(const QString& head) const;

    qint64 ExecSQL(const QString& sql) override;
    void ForEachRow(const QString& sql, const QStringList& fields,
                    const RowVisitor& visit) override;
    void ExecForServer(const QString& sql, int serverId, const QString& valueName,
                       const QString& text) override;
    void ExecForServer(const QString& sql, int serverId, const QString& valueName,
                       const QDateTime& when) override;

private:
    merge::TMergeDatabase& inner_;
};

}  // namespace olvek::test
