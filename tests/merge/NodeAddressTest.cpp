// The addresses of a cluster's nodes as the servers report them and as an
// operator writes them.
#include "merge/run/NodeAddress.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

TEST(NodeAddressTest, ParsesHostAndPortOrNothing) {
    struct Case {
        const char* text;
        const char* parsed;  // as Text() gives it back; "" for none
    };
    const Case cases[] = {
        {"10.0.0.7:3306", "10.0.0.7:3306"},
        {" db-2.example:3307 ", "db-2.example:3307"},
        {"[fd00::7]:3306", "[fd00::7]:3306"},
        {"AUTO", ""},            // a node whose incoming address was left to the server
        {"10.0.0.7", ""},        // no port
        {"10.0.0.7:", ""},       // no port
        {":3306", ""},           // no host
        {"fd00::7:3306", ""},    // where does the port start?
        {"10.0.0.7:0", ""},      // not a port
        {"10.0.0.7:65536", ""},  // not a port
        {"10.0.0.7:33x6", ""},   // not a port
        {"a b:3306", ""},        // two names
        {"a,b:3306", ""},        // two names
    };
    for (const Case& c : cases) {
        const auto address = ParseNodeAddress(QString::fromUtf8(c.text));
        EXPECT_EQ(address ? address->Text() : QString(), QString::fromUtf8(c.parsed)) << c.text;
    }
}

TEST(NodeAddressTest, TakesTheHostsOfClusterAndNodeAddresses) {
    struct Case {
        const char* clusterAddress;
        QStringList hosts;
    };
    const Case cases[] = {
        {"gcomm://10.0.0.1,10.0.0.2:4567,db3", {"10.0.0.1", "10.0.0.2", "db3"}},
        {"gcomm://db1:4567,db2:4567?pc.wait_prim=no&gmcast.segment=1", {"db1", "db2"}},
        {"gcomm://[fd00::1]:4567,[fd00::2]", {"fd00::1", "fd00::2"}},
        {"gcomm://", {}},  // a node that bootstrapped the cluster
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClusterAddressHosts(QString::fromUtf8(c.clusterAddress)), c.hosts)
            << c.clusterAddress;
    }
    EXPECT_EQ(HostOfNodeAddress(QStringLiteral("10.0.0.1:4567")), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(HostOfNodeAddress(QStringLiteral("10.0.0.1")), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(HostOfNodeAddress(QStringLiteral("fd00::1")), QStringLiteral("fd00::1"));
    EXPECT_EQ(HostOfNodeAddress(QString()), QString());
}

TEST(NodeAddressTest, SplitsTheOperatorsListAtCommasAndSpaces) {
    EXPECT_EQ(SplitNodeAddresses(QStringLiteral(" db1:3306, db2:3306\tdb3:3306 ,, ")),
              QStringList({"db1:3306", "db2:3306", "db3:3306"}));
    EXPECT_EQ(SplitNodeAddresses(QStringLiteral("  ")), QStringList());
}

}  // namespace
}  // namespace olvek::merge
