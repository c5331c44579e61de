// Whole runs on a three-node Galera cluster, through node 1, with the
// partitions' own logins: every node is guarded as the one the run talks
// to, and every node holds the same tables afterwards.
#include "db/uDBEngine.h"
#include "merge/run/MergeRun.h"
#include "merge/sql/ManagerDatabase.h"
#include "tests/merge/MergeFixture.h"
#include "tests/support/TestMySql.h"

#include <QThread>

#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

// Node `n` (1 to 3) of the test cluster, as its administrator; node 1 is
// the test server.
test::MySqlServer Node(int n) {
    const QStringList addresses =
        qEnvironmentVariable("OLVEK_TEST_MYSQL_CLUSTER_NODES").split(' ', Qt::SkipEmptyParts);
    if (addresses.size() != 3) {
        throw std::runtime_error("OLVEK_TEST_MYSQL_CLUSTER_NODES names no three-node cluster");
    }
    test::MySqlServer node = test::testMySqlServer();
    node.host = addresses[n - 1].section(':', 0, 0);
    node.port = addresses[n - 1].section(':', 1).toInt();
    return node;
}

QString Address(int n) {
    return QStringLiteral("%1:%2").arg(Node(n).host).arg(Node(n).port);
}

// A new session on node `n` with `database` current, as the administrator
// or, given `login`, as the partitions' login.
std::unique_ptr<db::TDBManager> SessionOn(int n, const QString& database,
                                          const test::PartitionSettings* login = nullptr) {
    const test::MySqlServer node = Node(n);
    return db::CreateDBManager(QStringLiteral("MySQL"), node.host, database,
                               login ? login->user : node.user,
                               login ? login->password : node.password, node.port);
}

// The first value `sql` reads on node `n`, once the node has applied every
// write the cluster committed before.
QString ValueOn(int n, const QString& database, const QString& sql) {
    const auto session = SessionOn(n, database);
    session->ExecSQL(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
    QStringList values;
    session->QueryValues(sql, values);
    return values.value(0);
}

// Each table of `database` on node `n` with a checksum of its rows, once the
// node has applied every write the cluster committed before.
QStringList Checksums(int n, const QString& database) {
    const auto session = SessionOn(n, database);
    session->ExecSQL(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
    TManagerDatabase db(*session);
    QStringList checksums;
    for (const QString& table :
         db.SelectTexts(QStringLiteral("SHOW TABLES"), QStringLiteral("Tables_in_") + database)) {
        db.ForEachRow(QStringLiteral("CHECKSUM TABLE `%1` EXTENDED").arg(table),
                      {QStringLiteral("Table"), QStringLiteral("Checksum")},
                      [&](const QStringList& row) { checksums << row.join(' '); });
    }
    checksums.sort();
    return checksums;
}

class OnCluster {
public:
    OnCluster() : fixture(Node(1)), scene(test::BuildMergeScene(fixture)) {
        frontEnd.mainFolder = scene.mainFolder;
        frontEnd.subFolders = scene.subFolders;
    }
    ~OnCluster() {
        if (writer.joinable()) {
            writer.join();
        }
        for (const auto& undo : atEnd) {
            undo();
        }
    }

    QString Main(int n, const QString& sql) { return ValueOn(n, scene.mainDb, sql); }
    QString Everything() const {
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
            const QString folder =
                fixture.FolderPath(QStringLiteral("node%1_%2").arg(n).arg(partition.serverId)) +
                '/';
            test::PartitionSettings settings =
                fixture.SettingsFor(partition.serverId, partition.database);
            settings.host = Node(n).host;
            settings.port = Node(n).port;
            test::WritePartitionConfig(folder, settings);
            return folder;
        };
        other.mainFolder = moved(scene.main);
        other.subFolders = {moved(scene.sub2), moved(scene.sub3)};
        return other;
    }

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
    const QString was = ValueOn(n, QStringLiteral("mysql"), "SELECT @@GLOBAL." + name);
    SessionOn(n, QStringLiteral("mysql"))->ExecSQL("SET GLOBAL " + name + " = " + value);
    c.atEnd.push_back([n, name, was] {
        SessionOn(n, QStringLiteral("mysql"))->ExecSQL("SET GLOBAL " + name + " = " + was);
    });
}

// Character rows of 20 kB each in the main partition: 4 MB of them.
void AddLargeCharacters(OnCluster& c) {
    c.fixture.Exec(c.scene.mainDb,
                   "INSERT INTO players_5 (playerId, serverId, sAccount, sChrName, nLevel, "
                   "btReLevel, boDeleted, boSelected, dUpdateDate, HumItems) "
                   "SELECT 50000001000 + seq, 5, CONCAT('big', seq), CONCAT('big', seq), 50, 0, "
                   "0, 0, NOW(), REPEAT('x', 20000) FROM seq_1_to_200");
}

// The late writer's change is in the live table on every node, and in no
// backup.
void WriterLandedInTheLiveTable(OnCluster& c) {
    c.writer.join();
    const QStringList backups = c.fixture.BackupSuffixes(c.scene.mainDb, "players_5");
    ASSERT_EQ(backups.size(), 1);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(c.Main(n, "SELECT nGold FROM players_5 WHERE playerId = 50000000001"), "777")
            << "node " << n;
        EXPECT_EQ(
            c.Main(n, "SELECT COUNT(*) FROM players_5_bak_" + backups[0] + " WHERE nGold = 777"),
            "0")
            << "node " << n;
    }
}

const QString kLateWrite =
    QStringLiteral("UPDATE `%1`.players_5 SET nGold = 777 WHERE playerId = 50000000001");

struct Case {
    const char* what;
    std::function<void(OnCluster&)> arrange;
    TRunKind kind;
    // Called from the run when it reaches `step` ("" for none).
    const char* step;
    std::function<void(OnCluster&)> atStep;
    TRunOutcome outcome;
    // A text the run's lines or boxes hold: "{main}" stands for the main
    // database, "{session}" for the session the case holds open, "{nodeN}"
    // for node N's address.
    QString shows;
    std::function<void(OnCluster&)> check;
};

const Case kCases[] = {
    {"a merge larger than a node's write-set limit succeeds",
     [](OnCluster& c) {
         AddLargeCharacters(c);
         SetGlobal(c, 1, QStringLiteral("wsrep_max_ws_size"), QStringLiteral("1048576"));
     },
     TRunKind::Merge, "", nullptr, TRunOutcome::Success, "合区成功完成",
     [](OnCluster& c) { EXPECT_EQ(c.Main(1, "SELECT COUNT(*) FROM players_5"), "210"); }},
    {"an idle session on another node refuses the run",
     [](OnCluster& c) {
         const test::PartitionSettings login = c.fixture.SettingsFor(5, c.scene.mainDb);
         c.otherSession = SessionOn(2, c.scene.mainDb, &login);
         QStringList id;
         c.otherSession->QueryValues(QStringLiteral("SELECT CONNECTION_ID()"), id);
         c.otherSessionId = id.value(0);
     },
     TRunKind::DryRun, "", nullptr, TRunOutcome::Refused, "数据库 {main} 仍有其他连接:{session} ",
     [](OnCluster& c) { EXPECT_TRUE(c.Everything().contains("(节点 " + Address(2) + ")")); }},
    {"a second run through another node is refused", [](OnCluster&) {}, TRunKind::DryRun,
     "preparation",
     [](OnCluster& c) {
         test::TRecordingFrontEnd second = c.Through(2);
         EXPECT_EQ(TMergeRun(second, second.Request(), TRunKind::DryRun).Run().outcome,
                   TRunOutcome::Refused);
         ASSERT_EQ(second.boxes.size(), 1);
         EXPECT_EQ(second.boxes[0].text,
                   QStringLiteral("数据库 %1 正在被另一个合区或恢复任务使用,请等待其结束。")
                       .arg(c.scene.mainDb));
     },
     TRunOutcome::Success, "数据库集群节点: ",
     [](OnCluster& c) {
         // The nodes in the order the cluster lists them.
         const QString mark = QStringLiteral("数据库集群节点: ");
         const QStringList lines = c.frontEnd.lines.filter(mark);
         ASSERT_EQ(lines.size(), 1);
         QStringList nodes = lines[0].mid(mark.size()).split(QStringLiteral(", "));
         nodes.sort();
         QStringList expected{Address(1), Address(2), Address(3)};
         expected.sort();
         EXPECT_EQ(nodes, expected);
     }},
    {"a writer on another node during the copy waits, then writes into the new live table",
     [](OnCluster&) {}, TRunKind::Merge, "players",
     [](OnCluster& c) { test::StartLateWriter(c.writer, Node(2), kLateWrite.arg(c.scene.mainDb)); },
     TRunOutcome::Success, "合区成功完成", WriterLandedInTheLiveTable},
    {"a writer on another node queued at the swap writes into the new live table",
     [](OnCluster&) {}, TRunKind::Merge, "rename",
     [](OnCluster& c) { test::StartLateWriter(c.writer, Node(3), kLateWrite.arg(c.scene.mainDb)); },
     TRunOutcome::Success, "合区成功完成", WriterLandedInTheLiveTable},
    {"a node the partitions' login cannot reach refuses the run",
     [](OnCluster& c) {
         // Locked on node 3 alone: the statement is kept from the cluster.
         const QString user = c.fixture.SettingsFor(5, c.scene.mainDb).user;
         const auto lockOnNode3 = [user](const char* how) {
             const auto session = SessionOn(3, QStringLiteral("mysql"));
             session->ExecSQL(QStringLiteral("SET SESSION wsrep_on = OFF"));
             session->ExecSQL(QStringLiteral("ALTER USER '%1'@'%' ACCOUNT %2").arg(user, how));
         };
         lockOnNode3("LOCK");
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
    const QStringList before = Checksums(1, c.scene.mainDb) + Checksums(1, c.scene.subDb);
    TMergeRun run(c.frontEnd, c.frontEnd.Request(), theCase.kind);
    if (theCase.atStep) {
        test::CallOnceAt(run, theCase.step, [&] { theCase.atStep(c); });
    }
    EXPECT_EQ(run.Run().outcome, theCase.outcome) << c.Everything().toStdString();
    QString shows = QString(theCase.shows)
                        .replace("{main}", c.scene.mainDb)
                        .replace("{session}", c.otherSessionId);
    for (int n = 1; n <= 3; ++n) {
        shows.replace(QStringLiteral("{node%1}").arg(n), Address(n));
    }
    EXPECT_TRUE(c.Everything().contains(shows)) << "expected: " << shows.toStdString() << "\n"
                                                << c.Everything().toStdString();
    c.otherSession.reset();
    if (theCase.check) {
        theCase.check(c);
    }
    const QStringList after = Checksums(1, c.scene.mainDb) + Checksums(1, c.scene.subDb);
    if (theCase.outcome != TRunOutcome::Success || theCase.kind == TRunKind::DryRun) {
        EXPECT_EQ(after, before);
    }
    for (int n = 2; n <= 3; ++n) {
        EXPECT_EQ(Checksums(n, c.scene.mainDb) + Checksums(n, c.scene.subDb), after)
            << "node " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ClusterTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace olvek::merge
