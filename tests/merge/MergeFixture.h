#pragma once

#include "db/uDBEngine.h"
#include "merge/FrontEnd.h"
#include "merge/MergeDatabase.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestMySql.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace olvek::test {

// Game databases and partition folders on the throwaway MariaDB. Every
// database it creates is dropped again when the fixture goes.
class TMergeFixture {
public:
    explicit TMergeFixture(const MySqlServer& server = testMySqlServer());
    ~TMergeFixture();

    // A new database with the tables shared by its servers (servers,
    // account); the name is unique to this process.
    QString CreateDatabase(const QString& tag);
    // The character and guild tables of a server, and its servers row.
    void CreateServer(const QString& database, int serverId);
    // A partition folder (with its trailing separator) whose configuration
    // points at `database` with the test login and an enciphered password.
    QString WritePartition(const QString& name, int serverId, const QString& database,
                           int port = 0);

    // A new connection, after the server was restarted.
    void Reconnect();

    void Exec(const QString& sql);
    QStringList Column(const QString& sql);  // first column of every row (NULL as "<NULL>")
    QString Value(const QString& sql);       // first column of the first row
    QStringList Tables(const QString& database);

private:
    MySqlServer server_;
    std::unique_ptr<db::TDBManager> admin_;
    QTemporaryDir folders_;
    QStringList databases_;
};

// The partitions most merge tests start from: main partition 5 with two
// sub-partitions, 2 in the main database and 3 in a database of its own. Its
// names clash in every way the rename rules handle (a UUID case included),
// and some hold quotes, backslashes and Chinese text. The main partition has
// merged server 5's own list "5," and 4 characters; the subs 3 each.
struct TMergeScene {
    QString mainDb;
    QString subDb;
    QString mainFolder;
    QStringList subFolders;
};
TMergeScene BuildMergeScene(TMergeFixture& fixture, const QString& mainTag = QStringLiteral("main"),
                            const QString& subTag = QStringLiteral("sub"));

struct TPlayerRow {
    qint64 id;
    QString account;
    QString name;
    int level;
};
struct TGuildRow {
    qint64 id;
    QString name;
};
void InsertPlayers(TMergeFixture& fixture, const QString& db, int serverId,
                   std::initializer_list<TPlayerRow> players);
void InsertGuilds(TMergeFixture& fixture, const QString& db, int serverId,
                  std::initializer_list<TGuildRow> guilds);
void InsertAccounts(TMergeFixture& fixture, const QString& db,
                    std::initializer_list<QString> names);

// A front end that records everything a run shows.
class TRecordingFrontEnd : public merge::TMergeFrontEnd {
public:
    struct Box {
        QString text;
        QString caption;
        merge::TMessageIcon icon;
    };

    QString mainFolder;
    QStringList subFolders;
    merge::TDeleteOptions options;
    QStringList lines;  // without their time stamps
    QList<Box> boxes;
    QList<bool> startEnabled;  // every change of the start button

    QString MainFolder() const override { return mainFolder; }
    QStringList SubFolders() const override { return subFolders; }
    merge::TDeleteOptions DeleteOptions() const override { return options; }
    void Log(const QString& line) override;
    void Message(const QString& text, const QString& caption, merge::TMessageIcon icon) override {
        boxes.append({text, caption, icon});
    }
    void SetStartEnabled(bool enabled) override { startEnabled << enabled; }
};

// Passes statements on to another database and records each one sent.
class TRecordingDatabase : public merge::TMergeDatabase {
public:
    explicit TRecordingDatabase(merge::TMergeDatabase& inner) : inner_(inner) {}

    QStringList statements;
    // The statements that start with `head`.
    QStringList StartingWith(const QString& head) const;

    void ExecSQL(const QString& sql) override;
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
