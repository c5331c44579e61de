// Two sub-partitions of one database on another server that compares names
// ignoring letter case, their configurations spelling the database in
// another case: the server has one account table there, so the second
// brings no account the first has not brought, and gets the same new names.
#include "merge/run/MergeRun.h"
#include "tests/merge/MergeFixture.h"
#include "tests/support/TestMySql.h"

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

TEST(MigratedAccounts, OneDatabaseSpelledTwoWaysIsOneAccountTable) {
    test::TestPartitions local;
    test::TestPartitions remote(test::remoteMySqlServer());
    const QString mainDb = local.CreateDatabase();
    const QString remoteDb = remote.CreateDatabase();
    const test::TestPartition main = local.AddPartition(5, mainDb);
    const test::TestPartition sub6 = remote.AddPartition(6, remoteDb);
    const test::TestPartition sub7 = remote.AddPartition(7, remoteDb);
    test::WritePartitionConfig(sub7.folder, remote.SettingsFor(7, remoteDb.toUpper()));
    local.AddAccount(mainDb, QStringLiteral("alice"));
    for (const char* account : {"alice", "carol"}) {
        remote.AddAccount(remoteDb, QLatin1String(account));
    }
    remote.AddCharacter(sub6, 60000000001, QStringLiteral("alice"), QStringLiteral("Six"));
    remote.AddCharacter(sub6, 60000000002, QStringLiteral("carol"), QStringLiteral("Carol6"));
    remote.AddCharacter(sub7, 70000000001, QStringLiteral("alice"), QStringLiteral("Seven"));
    remote.AddCharacter(sub7, 70000000002, QStringLiteral("carol"), QStringLiteral("Carol7"));
    test::TRecordingFrontEnd frontEnd;
    frontEnd.mainFolder = main.folder;
    frontEnd.subFolders = {sub6.folder, sub7.folder};
    frontEnd.migrateSubs = true;

    ASSERT_EQ(TMergeRun(frontEnd, frontEnd.Request()).Run().outcome, TRunOutcome::Success)
        << frontEnd.lines.join('\n').toStdString();
    // Only the main partition's alice clashes, and both get one new name.
    const QStringList renames = local.Values(
        mainDb, QStringLiteral("SELECT CONCAT(srcServerId, ' ', src, ' ', target) FROM "
                               "merge_rename WHERE type = 1 ORDER BY srcServerId"));
    ASSERT_EQ(renames.size(), 2) << renames.join('\n').toStdString();
    EXPECT_TRUE(renames[0].startsWith(QStringLiteral("6 alice ")));
    EXPECT_EQ(renames[1], QStringLiteral("7 ") + renames[0].mid(2));
    EXPECT_EQ(local.Values(mainDb, QStringLiteral("SELECT sAccount FROM players_5 WHERE sChrName "
                                                  "LIKE 'Carol%' ORDER BY playerId")),
              (QStringList{"carol", "carol"}));
}

}  // namespace
}  // namespace olvek::merge
