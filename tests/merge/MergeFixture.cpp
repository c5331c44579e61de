/*
 * Sets up the partitions most merge tests share and the helpers around a run. BuildMergeScene
 * creates two databases and three partitions, then fills them with clashing accounts, characters
 * and guilds. GuardRefusal runs only the already-merged check and turns its exception into text.
 * StartLateTool starts statements on a thread and polls the process list until the first one waits
 * for a table. CallOnceAt installs a one-shot step hook. TRecordingFrontEnd, TBinlogCacheLimit and
 * TRecordingDatabase record what a run shows, set and restore a global server variable for their
 * lifetime, and log each statement before forwarding it.
 */
#include "tests/merge/MergeFixture.h"

#include "db/uDBEngine.h"
#include "merge/run/Gates.h"
#include "merge/run/MergeRun.h"
#include "merge/sql/ErrorText.h"

#include <QThread>

#include <gtest/gtest.h>

namespace olvek::test {

// Both databases are created first because each AddPartition is given the database that partition
// lives in: partitions 5 and 2 share the main database, and 3 has the sub database.
TMergeScene BuildMergeScene(TestPartitions& partitions, const QString& mainTag,
                            const QString& subTag) {
    TMergeScene scene;
    scene.mainDb = partitions.CreateDatabase(mainTag);
    scene.subDb = partitions.CreateDatabase(subTag);
    scene.main = partitions.AddPartition(5, scene.mainDb);
    scene.sub2 = partitions.AddPartition(2, scene.mainDb);
    scene.sub3 = partitions.AddPartition(3, scene.subDb);
    scene.mainFolder = scene.main.folder;
    scene.subFolders = {scene.sub2.folder, scene.sub3.folder};
    // Starting from "5," means the main partition lists only itself, so the guard lets a first run
    // go on and tests can overwrite this value to provoke a refusal.
    partitions.Exec(scene.mainDb,
                    QStringLiteral("UPDATE servers SET mergedServers = '5,' WHERE serverId = 5"));
    // alice and bob exist in both databases. bob1 already exists in the main database, so renaming
    // sub 3's bob must skip that form; the run test expects bob2.
    for (const char* account : {"alice", "bob", "bob1"}) {
        partitions.AddAccount(scene.mainDb, QLatin1String(account));
    }
    for (const char* account : {"alice", "bob", "carol"}) {
        partitions.AddAccount(scene.subDb, QLatin1String(account));
    }
    // Holding the partition by reference is fine here because the initializer list and the scene's
    // members outlive the loop that reads it.
    struct Character {
        const TestPartition& partition;
        qint64 id;
        const char* account;
        const char* name;
        int level;
    };
    // Each id begins with its partition's server number followed by ten digits, so id /
    // 10000000000 gives the server (50000000001 gives 5). 张三 is in all three partitions, and Hero
    // and O'Neil\x are in main and sub 2. Main's S2.Hero blocks the prefixed rename of sub 2's
    // Hero.
    for (const Character& c :
         std::initializer_list<Character>{{scene.main, 50000000001, "alice", "张三", 60},
                                          {scene.main, 50000000002, "bob", "O'Neil\\x", 50},
                                          {scene.main, 50000000003, "bob1", "S2.Hero", 10},
                                          {scene.main, 50000000004, "alice", "Hero", 10},
                                          {scene.sub2, 20000000001, "alice", "张三", 40},
                                          {scene.sub2, 20000000002, "erin", "Hero", 30},
                                          {scene.sub2, 20000000003, "erin", "O'Neil\\x", 20},
                                          {scene.sub3, 30000000001, "alice", "Knight", 55},
                                          {scene.sub3, 30000000002, "bob", "张三", 65},
                                          {scene.sub3, 30000000003, "carol", "Mage", 35}}) {
        partitions.AddCharacter(c.partition, c.id, QString::fromUtf8(c.account),
                                QString::fromUtf8(c.name), c.level);
    }
    // 天下 clashes between main and sub 2, and Alliance between main and sub 3; 江湖 is unique, so
    // each sub expects exactly one guild rename.
    partitions.AddGuild(scene.main, 50000000001, QStringLiteral("天下"));
    partitions.AddGuild(scene.main, 50000000002, QStringLiteral("Alliance"));
    partitions.AddGuild(scene.sub2, 20000000001, QStringLiteral("天下"));
    partitions.AddGuild(scene.sub3, 30000000001, QStringLiteral("Alliance"));
    partitions.AddGuild(scene.sub3, 30000000002, QStringLiteral("江湖"));
    return scene;
}

// Partitions are read in the order main, then subs. ReadPartition runs inside the try too, so an
// unreadable configuration also comes back as error text instead of escaping into the test.
QString GuardRefusal(const merge::TRunRequest& request) {
    try {
        QList<merge::TPartition> partitions;
        for (const QString& folder : QStringList{request.mainFolder} + request.subFolders) {
            partitions.append(merge::ReadPartition(folder));
        }
        // A pass returns nothing; every refusal reaches the caller only as an exception.
        merge::CheckAlreadyMerged(partitions);
        return QString();
    } catch (const std::exception& error) {
        return merge::ErrorText(error);
    }
}

// Without a login, the tool runs with the server's own credentials. The caller owns `tool` and
// must join it, even when the wait below fails.
void StartLateTool(std::thread& tool, const MySqlServer& server, const QStringList& statements,
                   const QString& database, const PartitionSettings* login) {
    const QString user = login ? login->user : server.user;
    const QString password = login ? login->password : server.password;
    // Everything is captured by value, so the thread keeps working after this function and its
    // arguments are gone.
    tool = std::thread([server, statements, database, user, password] {
        const auto own = db::CreateDBManager(QStringLiteral("MySQL"), server.host, database, user,
                                             password, server.port);
        for (const QString& sql : statements) {
            own->ExecSQL(sql);
        }
    });
    // The watcher is a separate administrator session on the mysql database, so its polling is
    // never held by the lock the tool waits on.
    const auto watcher =
        db::CreateDBManager(QStringLiteral("MySQL"), server.host, QStringLiteral("mysql"),
                            server.user, server.password, server.port);
    // The loop makes at most 200 polls 50 ms apart, about ten seconds in all. The match is on the
    // exact quoted text of the first statement, so a count of "1" means one session is stuck on
    // it.
    for (int wait = 0; wait < 200; ++wait) {
        QStringList waiting;
        watcher->QueryValues(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                            "WHERE STATE LIKE 'Waiting for table%' AND INFO = ") +
                                 SqlQuoted(statements.front()),
                             waiting);
        // With no row returned, value(0) yields an empty string, which counts as not waiting yet.
        if (waiting.value(0) == QLatin1String("1")) {
            return;
        }
        QThread::msleep(50);
    }
    // ADD_FAILURE records the failure without returning early from the test, and the thread keeps
    // running.
    ADD_FAILURE() << "the statement was not held back: " << statements.front().toStdString();
}

void StartLateWriter(std::thread& writer, const MySqlServer& server, const QString& sql) {
    StartLateTool(writer, server, {sql});
}

// The lambda is mutable so its `called` flag persists between hook calls. `step` is kept only as a
// pointer and must stay valid for the run's whole life.
void CallOnceAt(merge::TMergeRun& run, const char* step, std::function<void()> action) {
    run.SetStepHook(
        [step, action = std::move(action), called = false](const QString& reached) mutable {
            if (!called && reached == QLatin1String(step)) {
                called = true;
                action();
            }
        });
}

TRecordingFrontEnd::TRecordingFrontEnd() {
    logFolder = logs_.path();  // logs_ is made after the public members
}

// A line whose stamp is misplaced is still recorded; only the expectation fails. mid(21) then
// drops the first 21 characters whatever they are.
void TRecordingFrontEnd::Log(const QString& line) {
    // "[yyyy-mm-dd hh:nn:ss]" is 21 characters.
    EXPECT_EQ(line.indexOf(QLatin1Char(']')), 20) << line.toStdString();
    lines << line.mid(21);
    logged << line;
}

// The current global value is read as text before it is changed, so the destructor can put it back
// exactly.
TBinlogCacheLimit::TBinlogCacheLimit(db::TDBManager& admin, qint64 bytes) : admin_(admin) {
    QStringList values;
    admin_.QueryValues(QStringLiteral("SELECT @@GLOBAL.max_binlog_cache_size"), values);
    before_ = values.value(0);
    admin_.ExecSQL(QStringLiteral("SET GLOBAL max_binlog_cache_size = %1").arg(bytes));
}

TBinlogCacheLimit::~TBinlogCacheLimit() {
    // The saved text is appended unquoted, which works because the variable holds a plain number.
    admin_.ExecSQL(QStringLiteral("SET GLOBAL max_binlog_cache_size = ") + before_);
}

// Statements are returned in the order they were sent. The prefix match is case-sensitive.
QStringList TRecordingDatabase::StartingWith(const QString& head) const {
    QStringList found;
    for (const QString& statement : statements) {
        if (statement.startsWith(head)) {
            found << statement;
        }
    }
    return found;
}

// The statement is recorded before it is forwarded, so one the inner database rejects still shows
// up in `statements`.
qint64 TRecordingDatabase::ExecSQL(const QString& sql) {
    statements << sql;
    return inner_.ExecSQL(sql);
}

void TRecordingDatabase::ForEachRow(const QString& sql, const QStringList& fields,
                                    const RowVisitor& visit) {
    statements << sql;
    inner_.ForEachRow(sql, fields, visit);
}

void TRecordingDatabase::ExecForServer(const QString& sql, int serverId, const QString& valueName,
                                       const QString& text) {
    statements << sql;
    inner_.ExecForServer(sql, serverId, valueName, text);
}

void TRecordingDatabase::ExecForServer(const QString& sql, int serverId, const QString& valueName,
                                       const QDateTime& when) {
    statements << sql;
    inner_.ExecForServer(sql, serverId, valueName, when);
}

}  // namespace olvek::test
