// Whole runs on a Galera cluster with the partitions' own logins: every node
// is guarded as the one the run talks to, and every node holds the same
// tables afterwards. The three-node cluster runs as most do (nodes on hosts
// of their own, incoming addresses left to the server); its cases run
// through node 1, and a merge goes through each other node too. The
// two-node cluster shares one host: from node 2 the run finds node 1 only at
// an address the operator names.
#include "db/uDBEngine.h"
#include "merge/run/MergeRun.h"
#include "tests/merge/MergeFixture.h"
#include "tests/support/TestCluster.h"
#include "tests/support/TestMySql.h"

#include <QThread>

#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

// Runs whole merges against two Galera test clusters, told apart by the prefix each is built with,
// and checks that the run guards every node and leaves all nodes with equal tables. OnCluster
// builds a merge scene on node 1 with a recording front end pointed at it, and undoes the case's
// changes when destroyed. Each ClusterTest case may arrange state first and may act once when the
// run reaches a named step. It then checks the outcome, a text the run shows and its own check,
// plus unchanged checksums when the run is refused or dry and equal checksums on nodes 2 and 3.
// ClusterNodesTest runs through another node with rewritten configurations, where the operator may
// name nodes, and compares the nodes the run lists with all of the cluster's.
const test::TestCluster kCluster("OLVEK_TEST_MYSQL_");
const test::TestCluster kOneHost("OLVEK_TEST_ONE_HOST_");

// Holds one case's state: the cluster, the scene built on node 1, a session kept open on another
// node with its connection ID, a late-writer thread and undo actions.
class OnCluster {
public:
    explicit OnCluster(const test::TestCluster& cluster = kCluster)
        : cluster(cluster), fixture(cluster.Node(1)), scene(test::BuildMergeScene(fixture)) {
        frontEnd.mainFolder = scene.mainFolder;
        frontEnd.subFolders = scene.subFolders;
    }
    ~OnCluster() {
        // The writer is joined before the undo actions, so a late write cannot land after globals
        // or accounts are restored; destroying a joinable std::thread would call std::terminate.
        if (writer.joinable()) {
            writer.join();
        }
        // Undo actions run in the order they were added.
        for (const auto& undo : atEnd) {
            undo();
        }
    }

    QString Main(int n, const QString& sql) { return cluster.ValueOn(n, scene.mainDb, sql); }
    QStringList Checksums(int n) {
        // Both the main's and the sub's databases are included, so every comparison covers both
        // sides of the merge.
        return cluster.Checksums(n, scene.mainDb) + cluster.Checksums(n, scene.subDb);
    }
    QString Everything() const {
        // Lines and message-box texts are joined together, so an expected text may appear in
        // either.
        QStringList texts = frontEnd.lines;
        for (const auto& box : frontEnd.boxes) {
            texts << box.text;
        }
        return texts.join('\n');
    }
    // The partitions' folders again, configured to reach node `n`.
    test::TRecordingFrontEnd Through(int n) {
        test::TRecordingFrontEnd other;
        const auto moved = [&](const test::TestPartition& partition) {
            // The folders are named node<n>_<serverId>, apart from the scene's own, so both sets
            // exist side by side.
            const QString folder =
                fixture.FolderPath(QStringLiteral("node%1_%2").arg(n).arg(partition.serverId)) +
                '/';
            // The settings are the partition's own except for host and port, so the login and
            // database stay those the scene created.
            test::PartitionSettings settings =
                fixture.SettingsFor(partition.serverId, partition.database);
            settings.host = cluster.Node(n).host;
            settings.port = cluster.Node(n).port;
            test::WritePartitionConfig(folder, settings);
            return folder;
        };
        other.mainFolder = moved(scene.main);
        other.subFolders = {moved(scene.sub2), moved(scene.sub3)};
        return other;
    }

    const test::TestCluster& cluster;
    test::TestPartitions fixture;
    test::TMergeScene scene;
    test::TRecordingFrontEnd frontEnd;
    std::unique_ptr<db::TDBManager> otherSession;
    QString otherSessionId;
    std::thread writer;
    std::vector<std::function<void()>> atEnd;
};

// Sets a global variable of node `n` for the case, and back at its end.
void SetGlobal(OnCluster& c, int n, const QString& name, const QString& value) {
    // The current value is read first so that the undo can set it back when the case ends.
    const QString was = c.Main(n, "SELECT @@GLOBAL." + name);
    kCluster.SessionOn(n, QStringLiteral("mysql"))->ExecSQL("SET GLOBAL " + name + " = " + value);
    c.atEnd.push_back([n, name, was] {
        kCluster.SessionOn(n, QStringLiteral("mysql"))->ExecSQL("SET GLOBAL " + name + " = " + was);
    });
}

// Character rows of 20 kB each in the main partition: 4 MB of them.
void AddLargeCharacters(OnCluster& c) {
    // 200 rows of 20000 bytes come to about 4 MB, with IDs from 50000001001 to 50000001200, clear
    // of the scene's characters.
    c.fixture.Exec(c.scene.mainDb,
                   "INSERT INTO players_5 (playerId, serverId, sAccount, sChrName, nLevel, "
                   "btReLevel, boDeleted, boSelected, dUpdateDate, HumItems) "
                   "SELECT 50000001000 + seq, 5, CONCAT('big', seq), CONCAT('big', seq), 50, 0, "
                   "0, 0, NOW(), REPEAT('x', 20000) FROM seq_1_to_200");
}

// The late writer's change is in the live table on every node, and in no
// backup.
void WriterLandedInTheLiveTable(OnCluster& c) {
    // The write must have finished before the tables are read.
    c.writer.join();
    const QStringList backups = c.fixture.BackupSuffixes(c.scene.mainDb, "players_5");
    // There must be exactly one backup of players_5, and its suffix names the table to search.
    ASSERT_EQ(backups.size(), 1);
    // Every node of the three-node cluster must hold the change in players_5.
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(c.Main(n, "SELECT nGold FROM players_5 WHERE playerId = 50000000001"), "777")
            << "node " << n;
        EXPECT_EQ(
            c.Main(n, "SELECT COUNT(*) FROM players_5_bak_" + backups[0] + " WHERE nGold = 777"),
            "0")
            << "node " << n;
    }
}

// The addresses the run's line "数据库集群节点: …" names, sorted (the run
// lists the nodes in the cluster's order).
QStringList NodesFound(const test::TRecordingFrontEnd& frontEnd) {
    const QString mark = QStringLiteral("数据库集群节点: ");
    const QStringList lines = frontEnd.lines.filter(mark);
    // Exactly one line may list the nodes; any other count fails the case and yields an empty
    // list.
    if (lines.size() != 1) {
        ADD_FAILURE() << "lines naming the nodes: " << lines.join('\n').toStdString();
        return {};
    }
    // Sorting allows an order-free comparison with AllNodes.
    QStringList nodes = lines[0].mid(mark.size()).split(QStringLiteral(", "));
    nodes.sort();
    return nodes;
}

// Every node's address, sorted.
QStringList AllNodes(const test::TestCluster& cluster) {
    QStringList nodes;
    for (int n = 1; n <= cluster.Size(); ++n) {
        nodes << cluster.Address(n);
    }
    nodes.sort();
    return nodes;
}

// %1 takes the main database; the row changed is a character of the main partition.
const QString kLateWrite =
    QStringLiteral("UPDATE `%1`.players_5 SET nGold = 777 WHERE playerId = 50000000001");

struct Case {
    const char* what;
    // Run before the checksums are taken, so the state it sets up counts as "before".
    std::function<void(OnCluster&)> arrange;
    // A dry run must leave the tables unchanged even when it succeeds.
    TRunKind kind;
    // Called from the run when it reaches `step` ("" for none).
    const char* step;
    std::function<void(OnCluster&)> atStep;
    TRunOutcome outcome;
    // A text the run's lines or boxes hold: "{main}" stands for the main
    // database, "{session}" for the session the case holds open, "{nodeN}"
    // for node N's address.
    QString shows;
    // Runs after the shown text is checked and after the other session is closed.
    std::function<void(OnCluster&)> check;
};

const Case kCases[] = {
    {"a merge larger than a node's write-set limit succeeds",
     [](OnCluster& c) {
         AddLargeCharacters(c);
         // The 1 MB write-set limit on node 1 is below the roughly 4 MB of rows added, and the run
         // must still succeed with all 210 rows in players_5.
         SetGlobal(c, 1, QStringLiteral("wsrep_max_ws_size"), QStringLiteral("1048576"));
     },
     TRunKind::Merge, "", nullptr, TRunOutcome::Success, "合区成功完成",
     [](OnCluster& c) { EXPECT_EQ(c.Main(1, "SELECT COUNT(*) FROM players_5"), "210"); }},
    {"an idle session on another node refuses the run",
     [](OnCluster& c) {
         const test::PartitionSettings login = c.fixture.SettingsFor(5, c.scene.mainDb);
         // The session uses the partition's own login on node 2 and stays open through the run;
         // its connection ID fills {session} in the expected text.
         c.otherSession = kCluster.SessionOn(2, c.scene.mainDb, &login);
         QStringList id;
         c.otherSession->QueryValues(QStringLiteral("SELECT CONNECTION_ID()"), id);
         c.otherSessionId = id.value(0);
     },
     TRunKind::DryRun, "", nullptr, TRunOutcome::Refused, "数据库 {main} 仍有其他连接:{session} ",
     [](OnCluster& c) {
         // The refusal also names the node that the open session is on.
         EXPECT_TRUE(c.Everything().contains("(节点 " + kCluster.Address(2) + ")"));
     }},
    {"a second run through another node is refused", [](OnCluster&) {}, TRunKind::DryRun,
     "preparation",
     [](OnCluster& c) {
         // A second run through node 2 starts while the first is still in preparation. The second
         // must be refused with a box saying the database is in use by another merge or restore
         // task, and the first still succeeds.
         test::TRecordingFrontEnd second = c.Through(2);
         EXPECT_EQ(TMergeRun(second, second.Request(), TRunKind::DryRun).Run().outcome,
                   TRunOutcome::Refused);
         ASSERT_EQ(second.boxes.size(), 1);
         EXPECT_EQ(second.boxes[0].text,
                   QStringLiteral("数据库 %1 正在被另一个合区或恢复任务使用,请等待其结束。")
                       .arg(c.scene.mainDb));
     },
     TRunOutcome::Success, "数据库集群节点: ",
     [](OnCluster& c) { EXPECT_EQ(NodesFound(c.frontEnd), AllNodes(kCluster)); }},
    {"a writer on another node during the copy waits, then writes into the new live table",
     [](OnCluster&) {}, TRunKind::Merge, "players",
     [](OnCluster& c) {
         // The write comes from node 2 on the writer thread while the run copies players; the
         // destructor joins it if the check does not.
         test::StartLateWriter(c.writer, kCluster.Node(2), kLateWrite.arg(c.scene.mainDb));
     },
     TRunOutcome::Success, "合区成功完成", WriterLandedInTheLiveTable},
    {"a writer on another node queued at the swap writes into the new live table",
     [](OnCluster&) {}, TRunKind::Merge, "rename",
     [](OnCluster& c) {
         test::StartLateWriter(c.writer, kCluster.Node(3), kLateWrite.arg(c.scene.mainDb));
     },
     TRunOutcome::Success, "合区成功完成", WriterLandedInTheLiveTable},
    {"a node the partitions' login cannot reach refuses the run",
     [](OnCluster& c) {
         // Locked on node 3 alone: the statement is kept from the cluster.
         const QString user = c.fixture.SettingsFor(5, c.scene.mainDb).user;
         const auto lockOnNode3 = [user](const char* how) {
             const auto session = kCluster.SessionOn(3, QStringLiteral("mysql"));
             // With wsrep_on off for this session, ALTER USER is not replicated, so the account is
             // locked on node 3 alone.
             session->ExecSQL(QStringLiteral("SET SESSION wsrep_on = OFF"));
             session->ExecSQL(QStringLiteral("ALTER USER '%1'@'%' ACCOUNT %2").arg(user, how));
         };
         lockOnNode3("LOCK");
         // Unlocking uses the same non-replicated session so that only node 3 changes back.
         c.atEnd.push_back([lockOnNode3] { lockOnNode3("UNLOCK"); });
     },
     TRunKind::Merge, "", nullptr, TRunOutcome::Refused, "数据库集群节点 {node3} 无法连接",
     nullptr},
};

class ClusterTest : public testing::TestWithParam<Case> {};

TEST_P(ClusterTest, GuardsEveryNodeAndLeavesThemEqual) {
    const Case& theCase = GetParam();
    OnCluster c;
    theCase.arrange(c);
    // Taken after arrange, so any state the case adds counts as the starting point.
    const QStringList before = c.Checksums(1);
    TMergeRun run(c.frontEnd, c.frontEnd.Request(), theCase.kind);
    if (theCase.atStep) {
        // The action runs once, when the run reaches the named step.
        test::CallOnceAt(run, theCase.step, [&] { theCase.atStep(c); });
    }
    EXPECT_EQ(run.Run().outcome, theCase.outcome) << c.Everything().toStdString();
    // The placeholders are filled only after the run, since the session ID is known only once
    // arrange has run.
    QString shows = QString(theCase.shows)
                        .replace("{main}", c.scene.mainDb)
                        .replace("{session}", c.otherSessionId);
    for (int n = 1; n <= 3; ++n) {
        shows.replace(QStringLiteral("{node%1}").arg(n), kCluster.Address(n));
    }
    EXPECT_TRUE(c.Everything().contains(shows)) << "expected: " << shows.toStdString() << "\n"
                                                << c.Everything().toStdString();
    c.otherSession.reset();
    if (theCase.check) {
        theCase.check(c);
    }
    const QStringList after = c.Checksums(1);
    // A refused or dry run must leave node 1 as it was; a successful merge is checked only by its
    // own check and the node comparison.
    if (theCase.outcome != TRunOutcome::Success || theCase.kind == TRunKind::DryRun) {
        EXPECT_EQ(after, before);
    }
    // Nodes 2 and 3 must match node 1 in every case, whatever the outcome.
    for (int n = 2; n <= 3; ++n) {
        EXPECT_EQ(c.Checksums(n), after) << "node " << n;
    }
}

// Cases are named by index, since their descriptions contain spaces, which gtest does not allow in
// test names.
INSTANTIATE_TEST_SUITE_P(Cases, ClusterTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::to_string(info.index); });

// A merge through node `through` of `cluster`, the operator naming the
// nodes `named`.
struct NodesCase {
    const char* what;
    const test::TestCluster* cluster;
    int through;
    QList<int> named;
    TRunOutcome outcome;
    // Texts the run's lines hold; "{nodeN}" stands for node N's address.
    QStringList shows;
};

// The three-node cluster merges through node 2 or 3 with no nodes named. On the one-host cluster a
// run through node 1 succeeds, but through node 2 it is refused: it reaches 1 of 2 nodes, the
// other reports address AUTO, and the message says to set wsrep_node_incoming_address or name the
// nodes. Naming node 1 lets the same run succeed.
const NodesCase kNodesCases[] = {
    {"node 1 (AUTO) at the host the cluster names, node 3 at its incoming address",
     &kCluster,
     2,
     {},
     TRunOutcome::Success,
     {}},
    {"node 1 (AUTO) at the host the cluster names, node 2 at its incoming address",
     &kCluster,
     3,
     {},
     TRunOutcome::Success,
     {}},
    {"a node at the incoming address set by hand", &kOneHost, 1, {}, TRunOutcome::Success, {}},
    {"a node found at no address refuses the run, naming the node and what to set",
     &kOneHost,
     2,
     {},
     TRunOutcome::Refused,
     {"数据库集群有 2 个节点,只连接到 1 个({node2})。", "(报告的地址 AUTO)。已尝试的地址:{node2}。",
      "请在每个节点上设置 wsrep_node_incoming_address 为本机能连接的地址,或在合区工具中填写集群各"
      "节点的地址(host:port)。"}},
    {"a node at the address the operator names", &kOneHost, 2, {1}, TRunOutcome::Success, {}},
};

class ClusterNodesTest : public testing::TestWithParam<NodesCase> {};

TEST_P(ClusterNodesTest, MergesThroughAnyNodeItReachesWithEveryOther) {
    const NodesCase& theCase = GetParam();
    const test::TestCluster& cluster = *theCase.cluster;
    OnCluster c(cluster);
    test::TRecordingFrontEnd through = c.Through(theCase.through);
    for (const int n : theCase.named) {
        // Nodes the operator names are given to the front end as host:port addresses.
        through.clusterNodes << cluster.Address(n);
    }
    const QStringList before = c.Checksums(1);
    const QString log = [&] {
        // The merge runs inside the lambda so that its lines can be kept as one log for the
        // messages that follow.
        EXPECT_EQ(TMergeRun(through, through.Request()).Run().outcome, theCase.outcome);
        return through.lines.join('\n');
    }();
    for (QString shows : theCase.shows) {
        for (int n = 1; n <= cluster.Size(); ++n) {
            shows.replace(QStringLiteral("{node%1}").arg(n), cluster.Address(n));
        }
        EXPECT_TRUE(log.contains(shows)) << "expected: " << shows.toStdString() << "\n"
                                         << log.toStdString();
    }
    const QStringList after = c.Checksums(1);
    // A successful merge must list every node and change node 1's tables; a refused one must leave
    // them as they were.
    if (theCase.outcome == TRunOutcome::Success) {
        EXPECT_EQ(NodesFound(through), AllNodes(cluster)) << log.toStdString();
        EXPECT_NE(after, before);
    } else {
        EXPECT_EQ(after, before);
    }
    // Every other node must match node 1, whichever node the run went through.
    for (int n = 2; n <= cluster.Size(); ++n) {
        EXPECT_EQ(c.Checksums(n), after) << "node " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Nodes, ClusterNodesTest, testing::ValuesIn(kNodesCases),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace olvek::merge
