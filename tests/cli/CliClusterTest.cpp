// Dry runs through olvek-merge-cli on the Galera cluster whose two nodes
// share a host: through node 2 the run finds node 1 only at the address
// --cluster-nodes names.
#include "tests/cli/CliProcess.h"
#include "tests/support/Partitions.h"
#include "tests/support/TestCluster.h"

#include <gtest/gtest.h>

namespace olvek::cli::test {
namespace {

using olvek::test::TestPartition;

// The test partitions are created through node 1, and the two nodes share a host, so which node
// the CLI reaches depends only on the host and port each partition's config names.
TEST(CliCluster, ReachesTheNodesTheOperatorNames) {
    const olvek::test::TestCluster cluster("OLVEK_TEST_ONE_HOST_");
    olvek::test::TestPartitions db(cluster.Node(1));
    const TestPartition main = db.AddPartition(1, db.CreateDatabase());
    const TestPartition sub = db.AddPartition(2, db.CreateDatabase());
    // Both partition configs are rewritten to use node 2's host and port, so every connection the
    // CLI opens on its own goes through node 2.
    for (const TestPartition& partition : {main, sub}) {
        olvek::test::PartitionSettings settings =
            db.SettingsFor(partition.serverId, partition.database);
        settings.host = cluster.Node(2).host;
        settings.port = cluster.Node(2).port;
        olvek::test::WritePartitionConfig(partition.folder, settings);
    }
    const QStringList dryRun{"--main", main.folder, "--sub", sub.folder, "--dry-run"};

    // Without --cluster-nodes the dry run sees a two-node cluster but is connected to only one
    // node, so it refuses with exit code 1.
    const CliResult alone = RunCli(dryRun);
    EXPECT_EQ(alone.exitCode, 1) << alone.out.toStdString();
    EXPECT_TRUE(alone.out.contains(QStringLiteral("数据库集群有 2 个节点,只连接到 1 个")))
        << alone.out.toStdString();

    // Naming node 1's address with --cluster-nodes lets the run reach both nodes, so the same dry
    // run exits 0 and reports that it finished without changing data.
    const CliResult named = RunCli(dryRun + QStringList{"--cluster-nodes", cluster.Address(1)});
    EXPECT_EQ(named.exitCode, 0) << named.out.toStdString() << named.err.toStdString();
    EXPECT_TRUE(named.out.contains(QStringLiteral("预演完成,未修改任何数据")))
        << named.out.toStdString();
}

}  // namespace
}  // namespace olvek::cli::test
