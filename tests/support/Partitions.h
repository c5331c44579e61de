#pragma once

#include "db/uDBEngine.h"
#include "tests/support/TestMySql.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace olvek::test {

// What a partition's Trel200/DBConfig.xml names.
struct PartitionSettings {
    int serverId = 0;
    QString database;
    QString host;
    int port = 0;
    QString user;
    QString password;  // in clear; written enciphered
};

// Writes <folder>/Trel200/DBConfig.xml, creating the folders it needs.
void WritePartitionConfig(const QString& folder, const PartitionSettings& settings);

// One partition made by TestPartitions.
struct TestPartition {
    int serverId = 0;
    QString database;
    QString folder;  // ends with a separator, as the folder choosers give it
};

// Game databases on the throwaway MariaDB and partition folders naming them,
// for tests of the merge and its front ends. The partitions log in as a
// game server's configuration does: a login of the set's own with all rights
// on the set's databases (and on the staging databases of migrations beside
// them), and no global right. Everything it made (databases, the login and
// folders) is removed when it is destroyed.
class TestPartitions {
public:
    explicit TestPartitions(const MySqlServer& server = testMySqlServer());
    ~TestPartitions();
    TestPartitions(const TestPartitions&) = delete;
    TestPartitions& operator=(const TestPartitions&) = delete;

    // A new, uniquely named database with the tables every game database
    // has: servers and account (from the embedded scripts). `tag` ends the
    // name and may hold any character a database name can.
    QString CreateDatabase(const QString& tag = QString());
    // A partition in `database`: players_N and guilds_N, its row in servers
    // (mergedServers NULL) and a folder whose configuration names it.
    TestPartition AddPartition(int serverId, const QString& database);
    // The settings that reach `database` on the test server as the set's login.
    PartitionSettings SettingsFor(int serverId, const QString& database) const;
    // Grants the set's login a global right ("PROCESS"), for the tests about it.
    void GrantGlobal(const QString& right);
    // A folder path under the set's own temporary folder (not created).
    QString FolderPath(const QString& name) const;
    // A folder for partition `serverId` whose configuration logs in to
    // `database` as a user that may only read it (dropped with the set).
    QString ReadOnlyFolder(int serverId, const QString& database);

    void AddAccount(const QString& database, const QString& account);
    void AddCharacter(const TestPartition& partition, qint64 playerId, const QString& account,
                      const QString& name, int level = 50);
    void AddGuild(const TestPartition& partition, qint64 guildId, const QString& name);

    // A statement run in `database`; raises on an SQL error.
    void Exec(const QString& database, const QString& sql);
    // The first column of a query's rows, as text.
    QStringList Values(const QString& database, const QString& sql);
    // A single value, e.g. a COUNT(*).
    QString Value(const QString& database, const QString& sql);
    // Every column of the first row, as text.
    QStringList FirstRow(const QString& database, const QString& sql);
    // The tables of `database`, sorted.
    QStringList Tables(const QString& database);
    // Each table of `database`, sorted: its name, its definition and a
    // checksum of its rows, so that any change to the tables shows.
    QStringList Snapshot(const QString& database);
    // The suffixes of the backups of `table` in `database` (the tables named
    // "<table>_bak_<suffix>"), sorted: the names the merges so far made, for
    // tests that must not work them out from the clock.
    QStringList BackupSuffixes(const QString& database, const QString& table);
    // New connections, after the server was restarted.
    void Reconnect();

private:
    // Runs `statements` on the one connection with `database` as its current
    // database, and leaves it in a database of no partition: a session on a
    // partition's database would refuse every run.
    void InDatabase(const QString& database, const std::function<void()>& statements);
    void CreateTable(const QString& database, const QString& script, const QString& table);

    MySqlServer server_;
    QString login_;
    QString loginPassword_;
    QTemporaryDir folders_;
    std::unique_ptr<db::TDBManager> admin_;
    QStringList databases_;
    QStringList users_;
    int nextFolder_ = 0;
};

// `text` as an SQL string expression. It is hex-coded, so any character
// (quotes, backslashes, NUL) arrives unchanged without relying on the
// escaping the tests check.
QString SqlQuoted(const QString& text);

// `name` between back-quotes, any back-quote in it doubled.
QString SqlIdentifier(const QString& name);

}  // namespace olvek::test
