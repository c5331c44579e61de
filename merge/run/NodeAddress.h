#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace olvek::merge {

// Where a client reaches a database server: "host:port", an IPv6 host in
// brackets ("[fd00::1]:3306").
struct TNodeAddress {
    QString host;  // without brackets
    int port = 0;

    QString Text() const;
};

// `text`, white space around it ignored, as an address; none when it is not
// one: no port, a port outside 1-65535, no host, or the "AUTO" a cluster
// reports for a node whose incoming address was left to the server.
std::optional<TNodeAddress> ParseNodeAddress(const QString& text);

// The host of a node address as wsrep_node_address holds it: "host",
// "host:port" or "[v6]:port"; empty when it names none.
QString HostOfNodeAddress(const QString& address);

// The hosts a Galera cluster address names, in its order, without their
// group-communication ports: "gcomm://db1,db2:4567?pc.wait_prim=no" names db1
// and db2, a bootstrap node's "gcomm://" none.
QStringList ClusterAddressHosts(const QString& clusterAddress);

// The addresses an operator wrote in one line, separated by commas or white
// space.
QStringList SplitNodeAddresses(const QString& text);

}  // namespace olvek::merge
