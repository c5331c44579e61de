// The parameter checks read only folders and configuration files; the
// placement check takes what the servers reported.
#include "config/uSrvConfigure.h"
#include "merge/run/Gates.h"
#include "merge/run/MergeRun.h"
#include "tests/merge/MergeFixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

// Tests the checks made before a run touches any data. CheckParameters gets a request holding only
// folders, and the message of the first rule it finds broken is compared, with an empty string
// when all rules hold. CheckPlacement gets partitions with their loaded configurations and the
// server each reported, plus whether sub-partitions are to be migrated. Partition writes a folder
// with a Trel200 subfolder and a configuration file under a temporary root, which QTemporaryDir
// deletes with the fixture.
class CheckParametersTest : public testing::Test {
protected:
    // A partition folder whose configuration names `host`:`port` and `serverId`.
    QString Partition(const QString& name, int serverId, int port = 3306,
                      const QString& host = QStringLiteral("db"),
                      const QString& database = QStringLiteral("game")) {
        // The folder keeps its trailing separator, since the checks are also tested on a main
        // folder with that separator chopped off.
        const QString folder = root.path() + QLatin1Char('/') + name + QLatin1Char('/');
        QDir().mkpath(folder + QStringLiteral("Trel200"));
        config::TCustomDBSrvConfigure partition;
        partition.SetServerID(serverId);
        partition.SetDBServer(host);
        partition.SetDBPort(port);
        partition.SetDBDataBase(database);
        partition.SaveToXMLFile(config::PartitionConfigFileName(folder));
        return folder;
    }
    QString Check(const QString& mainFolder, const QStringList& subFolders) {
        TRunRequest request;
        request.mainFolder = mainFolder;
        request.subFolders = subFolders;
        QList<TPartition> partitions;
        // The partition list handed to CheckParameters is not examined; only the returned message
        // counts here.
        return CheckParameters(request, partitions);
    }
    QString Path(const QString& folder) { return config::PartitionConfigFileName(folder); }

    QTemporaryDir root;
};

// Each failing case breaks one rule: a sub listed twice, a sub that is the main, a folder without
// a configuration, a server ID of 0 in main or sub, a sub sharing the main's ID, or two subs
// sharing an ID. The two passing cases show that an empty list of subs is allowed.
TEST_F(CheckParametersTest, FirstFailedCheckGivesItsMessage) {
    const QString main = Partition(QStringLiteral("main"), 1);
    const QString sub2 = Partition(QStringLiteral("sub2"), 2);
    const QString sub3 = Partition(QStringLiteral("sub3"), 3);
    const QString zero = Partition(QStringLiteral("zero"), 0);
    const QString clash = Partition(QStringLiteral("clash"), 1);
    const QString again2 = Partition(QStringLiteral("again2"), 2);
    // The folder is never created, so it has no configuration file.
    const QString empty = root.path() + QStringLiteral("/empty/");
    // The main folder without its trailing '/': it is expected to be refused as lacking a
    // configuration, and the message names the path that PartitionConfigFileName builds from the
    // unslashed text.
    const QString unslashed = main.chopped(1);

    struct Case {
        QString mainFolder;
        QStringList subFolders;
        QString expected;
    };
    const Case cases[] = {
        {main, {sub2, sub3}, QString()},
        {main, {}, QString()},
        {main, {sub2, sub2}, QStringLiteral("子分区存在相同的路径配置,请检查")},
        {main, {sub2, main}, QStringLiteral("子分区和主分区存在相同的路径配置,请检查")},
        {empty, {sub2}, QStringLiteral("主分区配置文件不存在:") + Path(empty)},
        {unslashed, {sub2}, QStringLiteral("主分区配置文件不存在:") + Path(unslashed)},
        {zero, {sub2}, QStringLiteral("主分区:%1 ,服务器ID为 0。").arg(Path(zero))},
        {main, {sub2, empty}, QStringLiteral("没有找到配置文件:") + Path(empty)},
        {main, {zero}, QStringLiteral("子分区:%1 ,服务器ID为 0。").arg(Path(zero))},
        {main, {clash}, QStringLiteral("子分区:%1 与 主分区服务器ID 冲突。").arg(Path(clash))},
        {main, {sub2, again2}, QStringLiteral("重复的服务器ID:2")},
    };
    for (const Case& c : cases) {
        // The expected message labels a failing case; the passing cases show an empty trace.
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(Check(c.mainFolder, c.subFolders), c.expected);
    }
}

// Where partitions live follows what their servers report of themselves,
// never the host text of their configurations.
TEST_F(CheckParametersTest, PlacementFollowsWhatTheServersReport) {
    // The second field marks a server that folds names: foldingServer shares the identity of
    // server and differs only there.
    const TRunGuard::TServer server{QStringLiteral("vm:3306:/var/lib/mysql/"), false};
    const TRunGuard::TServer foldingServer{server.identity, true};
    const TRunGuard::TServer otherServer{QStringLiteral("vm:3307:/srv/db2/"), false};
    const auto placed = [&](const QString& name, int serverId, const TRunGuard::TServer& on,
                            const QString& host = QStringLiteral("db"),
                            const QString& database = QStringLiteral("game")) {
        const QString folder = Partition(name, serverId, 3306, host, database);
        // The configuration is loaded from the file just written, so CheckPlacement sees the host
        // and database text exactly as saved.
        TPartitionOnServer partition{Path(folder), config::TCustomDBSrvConfigure(), on};
        partition.config.LoadFromXMLFile(partition.path);
        return partition;
    };
    const TPartitionOnServer main = placed(QStringLiteral("main"), 1, server);
    // Table names take the id as an unsigned 16-bit number: 65537 is 1 there.
    const TPartitionOnServer wrapped = placed(QStringLiteral("wrapped"), 65537, server);
    const TPartitionOnServer sub66 = placed(QStringLiteral("sub66"), 66, server);
    // 65602 wraps to 66 (65602 - 65536), so sub66 and sub65602 share table names with each other
    // but not with main.
    const TPartitionOnServer sub65602 = placed(QStringLiteral("sub65602"), 65602, server);
    const QString shared = QStringLiteral("子分区:%1 与服务器ID %2 使用相同的数据表,请检查。");
    const QString elsewhere = QStringLiteral(
        "分区:%1 与 主分区的数据库配置不一致,请首先将数据库内容迁移到同一个数据库中。");
    struct Case {
        const char* what;
        QList<TPartitionOnServer> partitions;
        bool migrateSubs;
        QString expected;
    };
    // Its configuration names host "localhost", yet it reports the same server as main, so
    // placement must accept it as being on the same server.
    const TPartitionOnServer byOtherName =
        placed(QStringLiteral("localhost"), 2, server, QStringLiteral("localhost"));
    const TPartitionOnServer onOtherServer = placed(QStringLiteral("other"), 2, otherServer);
    // The shared-tables message names the later partition and the ID of the earlier one it
    // collides with: with sub66 first, sub65602 is named with 66, and the other order swaps the
    // two. "GAME" and "game" collide only on the server that folds names.
    const Case cases[] = {
        {"one server under another name", {main, byOtherName}, false, QString()},
        {"another server", {main, onOtherServer}, false, elsewhere.arg(onOtherServer.path)},
        {"another server, migrated", {main, onOtherServer}, true, QString()},
        {"wrapped id, same database", {main, wrapped}, false, shared.arg(wrapped.path).arg(1)},
        {"wrapped id, database in other letter case, names in case",
         {main, placed(QStringLiteral("upper"), 65537, server, QStringLiteral("db"),
                       QStringLiteral("GAME"))},
         false,
         QString()},
        {"wrapped id, database in other letter case, names folded",
         {placed(QStringLiteral("main2"), 1, foldingServer),
          placed(QStringLiteral("upper2"), 65537, foldingServer, QStringLiteral("db"),
                 QStringLiteral("GAME"))},
         false,
         shared.arg(Path(root.path() + QStringLiteral("/upper2/"))).arg(1)},
        {"wrapped id, own database",
         {main, placed(QStringLiteral("own"), 65537, server, QStringLiteral("db"),
                       QStringLiteral("other"))},
         false,
         QString()},
        {"wrapped id, same database on another server",
         {main, placed(QStringLiteral("away"), 65537, otherServer)},
         true,
         QString()},
        {"two sub-partitions", {main, sub66, sub65602}, false, shared.arg(sub65602.path).arg(66)},
        {"two sub-partitions, other order",
         {main, sub65602, sub66},
         false,
         shared.arg(sub66.path).arg(65602)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With migrateSubs true, a partition on another server is refused neither for being
        // elsewhere nor for sharing table names there.
        EXPECT_EQ(CheckPlacement(c.partitions, c.migrateSubs), c.expected);
    }
}

TEST(IsPartitionFolderTest, AddsTheSeparatorItLacks) {
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("p/Trel200"));
    // A default configuration is enough for the folder to be recognised.
    config::TCustomDBSrvConfigure().SaveToXMLFile(root.path() +
                                                  QStringLiteral("/p/Trel200/DBConfig.xml"));
    EXPECT_TRUE(IsPartitionFolder(root.path() + QStringLiteral("/p")));
    EXPECT_TRUE(IsPartitionFolder(root.path() + QStringLiteral("/p/")));
    // The root holds only the partition folder and has no Trel200 configuration of its own, so it
    // is not a partition folder.
    EXPECT_FALSE(IsPartitionFolder(root.path()));
}

}  // namespace
}  // namespace olvek::merge
