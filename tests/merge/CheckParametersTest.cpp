// The parameter checks read only folders and configuration files.
#include "config/uSrvConfigure.h"
#include "merge/MergeRun.h"
#include "tests/merge/MergeFixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

class CheckParametersTest : public testing::Test {
protected:
    // A partition folder whose configuration names `host`:`port` and `serverId`.
    QString Partition(const QString& name, int serverId, int port = 3306,
                      const QString& host = QStringLiteral("db"),
                      const QString& database = QStringLiteral("game")) {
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
        frontEnd.mainFolder = mainFolder;
        frontEnd.subFolders = subFolders;
        return TMergeRun(frontEnd).CheckParameters();
    }
    QString Path(const QString& folder) { return config::PartitionConfigFileName(folder); }

    QTemporaryDir root;
    test::TRecordingFrontEnd frontEnd;
};

TEST_F(CheckParametersTest, FirstFailedCheckGivesItsMessage) {
    const QString main = Partition(QStringLiteral("main"), 1);
    const QString sub2 = Partition(QStringLiteral("sub2"), 2);
    const QString sub3 = Partition(QStringLiteral("sub3"), 3);
    const QString zero = Partition(QStringLiteral("zero"), 0);
    const QString clash = Partition(QStringLiteral("clash"), 1);
    const QString otherPort = Partition(QStringLiteral("port"), 4, 3307);
    const QString otherHost = Partition(QStringLiteral("host"), 4, 3306, QStringLiteral("DB"));
    const QString again2 = Partition(QStringLiteral("again2"), 2);
    const QString empty = root.path() + QStringLiteral("/empty/");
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
        {main,
         {otherPort},
         QStringLiteral(
             "分区:%1 与 主分区的数据库配置不一致,请首先将数据库内容迁移到同一个数据库中。")
             .arg(Path(otherPort))},
        {main,
         {otherHost},
         QStringLiteral(
             "分区:%1 与 主分区的数据库配置不一致,请首先将数据库内容迁移到同一个数据库中。")
             .arg(Path(otherHost))},
        {main, {sub2, again2}, QStringLiteral("重复的服务器ID:2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(Check(c.mainFolder, c.subFolders), c.expected);
    }
}

TEST_F(CheckParametersTest, RefusesPartitionsWhoseTablesWouldCoincide) {
    // Table names take the id as an unsigned 16-bit number: 65537 is 1 there.
    const QString main = Partition(QStringLiteral("main"), 1);
    const QString wrapped = Partition(QStringLiteral("wrapped"), 65537);
    const QString wrappedUpper = Partition(QStringLiteral("upper"), 65537, 3306,
                                           QStringLiteral("db"), QStringLiteral("GAME"));
    const QString wrappedOwnDb = Partition(QStringLiteral("own"), 65537, 3306, QStringLiteral("db"),
                                           QStringLiteral("other"));
    const QString sub66 = Partition(QStringLiteral("sub66"), 66);
    const QString sub65602 = Partition(QStringLiteral("sub65602"), 65602);
    const QString message = QStringLiteral("子分区:%1 与服务器ID %2 使用相同的数据表,请检查。");
    struct Case {
        QStringList subFolders;
        QString expected;
    };
    const Case cases[] = {
        {{wrapped}, message.arg(Path(wrapped)).arg(1)},
        {{wrappedUpper}, message.arg(Path(wrappedUpper)).arg(1)},
        {{wrappedOwnDb}, QString()},
        {{sub66, sub65602}, message.arg(Path(sub65602)).arg(66)},
        {{sub65602, sub66}, message.arg(Path(sub66)).arg(65602)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(Check(main, c.subFolders), c.expected);
    }
}

TEST(IsPartitionFolderTest, AddsTheSeparatorItLacks) {
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("p/Trel200"));
    config::TCustomDBSrvConfigure().SaveToXMLFile(root.path() +
                                                  QStringLiteral("/p/Trel200/DBConfig.xml"));
    EXPECT_TRUE(IsPartitionFolder(root.path() + QStringLiteral("/p")));
    EXPECT_TRUE(IsPartitionFolder(root.path() + QStringLiteral("/p/")));
    EXPECT_FALSE(IsPartitionFolder(root.path()));
}

}  // namespace
}  // namespace olvek::merge
