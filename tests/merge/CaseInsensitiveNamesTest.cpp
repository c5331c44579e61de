// A server started with lower_case_table_names=1 compares database names
// ignoring letter case: partitions that spell one database two ways share one
// account table, and the merge must treat them so.
#include "merge/run/MergeRun.h"
#include "tests/merge/MergeFixture.h"

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

// Runs a whole merge of two partitions whose configurations spell one database in two letter
// cases, on a server that folds database names, and checks the merge treats them as one database.
// The main partition (server 5) and the sub-partition (server 2) are built on one database with a
// single account "alice", and each holds a character of it. Only the sub's configuration is then
// rewritten with the name upper-cased.
TEST(CaseInsensitiveNamesTest, OneDatabaseSpelledTwoWaysMergesNoAccounts) {
    test::TestPartitions fixture;
    // The setting is read in a database of its own, so a server that keeps letter case stops the
    // test here instead of failing later on the merge's expectations.
    ASSERT_EQ(
        fixture.Value(fixture.CreateDatabase(), QStringLiteral("SELECT @@lower_case_table_names")),
        QStringLiteral("1"));
    const QString database = fixture.CreateDatabase();
    const test::TestPartition main = fixture.AddPartition(5, database);
    const test::TestPartition sub = fixture.AddPartition(2, database);
    // The partition's tables were made under the lower-case name; only the spelling its
    // configuration gives differs.
    test::WritePartitionConfig(sub.folder, fixture.SettingsFor(2, database.toUpper()));
    fixture.AddAccount(database, QStringLiteral("alice"));
    fixture.AddCharacter(main, 50000000001, QStringLiteral("alice"), QStringLiteral("m"));
    fixture.AddCharacter(sub, 20000000001, QStringLiteral("alice"), QStringLiteral("s"));

    test::TRecordingFrontEnd frontEnd;
    frontEnd.mainFolder = main.folder;
    frontEnd.subFolders = {sub.folder};
    ASSERT_EQ(TMergeRun(frontEnd, frontEnd.Request()).Run().outcome, TRunOutcome::Success)
        << frontEnd.lines.join('\n').toStdString();

    // The run must not report that sub-partition [2] and main partition [5] lie in different
    // databases whose account tables need merging.
    EXPECT_FALSE(frontEnd.lines.contains(
        QStringLiteral("发现子分区 [2] 和 主分区 [5] 不在同一个库中, 需要合并 account 表")));
    EXPECT_EQ(fixture.Value(database, QStringLiteral("SELECT sAccount FROM players_5 WHERE "
                                                     "playerId = 20000000001")),
              QStringLiteral("alice"));
    // Nothing was recorded as renamed, since both characters belong to the one shared account.
    EXPECT_EQ(fixture.Value(database, QStringLiteral("SELECT COUNT(*) FROM merge_rename")),
              QStringLiteral("0"));
}

}  // namespace
}  // namespace olvek::merge
