#pragma once

#include "db/uDBEngine.h"
#include "merge/sql/Partition.h"
#include "merge/sql/RunSessions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace olvek::merge {

// How the server of a partition tells itself apart: one server reached
// under two host names is one server, and so are the nodes of a cluster.
struct TServer {
    // Run-local: "server:<n>" for the n-th server process the run reached,
    // "cluster:<state UUID>" for a Galera cluster.
    QString identity;
    bool ignoreCase = false;
};

// A session the run holds, as the login of one partition.
struct TRunConnection {
    TPartition partition;  // as configured
    QString address;       // "host:port" it reached
    TServer server;
    int node = -1;  // the server process it reached, an index of the topology's nodes
    int mark = -1;  // its number among the run's sessions
    std::unique_ptr<db::TDBManager> manager;
    QString id;                    // the session's CONNECTION_ID()
    bool seesAllSessions = false;  // holds the PROCESS right
};

// The servers a run reaches and the server processes (nodes) behind them.
// Each partition is reached at the address its configuration names, and on
// a Galera cluster at every node of the cluster. Which node a connection
// reached is decided by a handshake (TRunSessions), never by what the server
// calls itself or by the address.
//
// A cluster's nodes are looked for at these addresses, each node taken at
// the first that reaches it: where the run reached them for an earlier
// partition; the nodes' incoming addresses (wsrep_incoming_addresses), where
// they are addresses and not "AUTO"; the hosts the cluster names
// (wsrep_cluster_address and wsrep_node_address of every node reached) with
// the partition's configured port; the addresses the operator named.
class TServerTopology {
public:
    struct TNode {
        QString address;  // as first reached
        QString server;   // the TServer identity it belongs to
        // Two runs through different nodes of a cluster take their locks on
        // the nodes in one order: the nodes' index in the cluster.
        qint64 order = 0;
        int mark = -1;  // of the first session on it, which identifies it
    };

    // `namedNodes`: the "host:port" addresses the operator named for the
    // nodes of a cluster.
    TServerTopology(TRunSessions& sessions, QStringList namedNodes)
        : sessions_(sessions), namedNodes_(std::move(namedNodes)) {}
    TServerTopology(const TServerTopology&) = delete;
    TServerTopology& operator=(const TServerTopology&) = delete;

    // Connects to the database of each of `partitions` in turn, and to every
    // other node of a cluster, logging each test and the nodes found; at the
    // first that fails (an address the operator named that is not one
    // included), logs why and returns false.
    bool Connect(const QList<TPartition>& partitions);
    // A new session as `partition`'s login on `node`, kept for the run.
    TRunConnection& OpenOn(const TPartition& partition, int node);

    // The node the session of `db` is on; -1 for none the run reached.
    int NodeOf(TMergeDatabase& db) const;
    TServer ServerOf(const QString& folder) const;
    const TPartition& PartitionOf(const QString& folder) const;
    // The first connection made for `folder`.
    TRunConnection& ConnectionOf(const QString& folder);
    // The first connection of each node of server `identity`, in the nodes'
    // order.
    std::vector<TRunConnection*> FirstPerNode(const QString& identity);
    // The first connection of `folder`'s partition on each node of its server.
    std::vector<TRunConnection*> FolderPerNode(const QString& folder);
    bool IsCluster(const QString& identity) const;
    const std::vector<TNode>& Nodes() const { return nodes_; }
    std::vector<std::unique_ptr<TRunConnection>>& Connections() { return connections_; }
    TRunSessions& Sessions() { return sessions_; }

    // Closes every connection, which releases every lock.
    void Release();

private:
    // The first connection on each node of those `wanted`, in the nodes'
    // order.
    std::vector<TRunConnection*> FirstPerNodeOf(
        const std::function<bool(const TRunConnection&)>& wanted);
    // A new connection as `partition`'s login at `address` (its configured
    // one when empty), on the node the run reached it on before; its node is
    // -1 when the run had not reached that server process yet.
    std::unique_ptr<TRunConnection> Open(const TPartition& partition, const QString& address);
    // Makes the server process `connection` reached, new to the run, a node.
    void Place(TRunConnection& connection);
    // Connects `first`'s partition to every other node of the cluster it
    // reached; logs why and returns false when it cannot reach them all.
    bool ReachOtherNodes(const TRunConnection& first);
    // Logs why `partition` reached only the nodes `reached` of a cluster of
    // `size` (`incoming` as the cluster reports it), and the addresses tried.
    void LogNodesMissing(const TPartition& partition, qsizetype size, const QList<int>& reached,
                         const QStringList& incoming, const QStringList& tried) const;
    // The addresses the nodes of server `identity` were first reached at, in
    // the nodes' order.
    QStringList NodeAddresses(const QString& identity) const;

    TRunSessions& sessions_;
    const QStringList namedNodes_;
    std::vector<std::unique_ptr<TRunConnection>> connections_;
    std::vector<TNode> nodes_;
};

}  // namespace olvek::merge
