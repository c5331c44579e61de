/*
 * Opens and tracks a run's connections and works out which server, and on a cluster which node,
 * each one reaches. Each connection gets a mark from the run's sessions. NodeOf asks sessions_
 * which known node's mark it sees from the same server, so a second connection to a known node
 * joins that node instead of adding one. An unmatched connection is placed as a new TNode,
 * identified as "cluster:" plus the state UUID on a cluster, otherwise "server:" plus its index.
 * On a cluster, Connect then opens candidate addresses as the same partition's login until every
 * node is reached, or fails the run.
 */
#include "merge/run/ServerTopology.h"

#include "merge/record/RunLog.h"
#include "merge/run/LoginRights.h"
#include "merge/run/NodeAddress.h"
#include "merge/sql/ErrorText.h"
#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/ServerNames.h"

#include <algorithm>
#include <stdexcept>

namespace olvek::merge {

namespace {

// A server-wide value of information_schema's GLOBAL_STATUS or
// GLOBAL_VARIABLES; empty when the server has no such value (a server built
// without cluster support has no wsrep variables).
QString ServerValue(TMergeDatabase& db, const char* view, const char* name) {
    // view and name are inserted into the SQL unquoted; every caller here passes constant names.
    return db.SelectFirstText(
        QStringLiteral("SELECT VARIABLE_VALUE AS v FROM information_schema.%1 WHERE "
                       "VARIABLE_NAME = '%2'")
            .arg(QLatin1String(view), QLatin1String(name)),
        QStringLiteral("v"));
}

// `config` pointed at "host:port"; a host may be an IPv6 address in brackets.
config::TCustomDBSrvConfigure AtAddress(config::TCustomDBSrvConfigure config,
                                        const QString& address) {
    // The address must contain a colon. For example, "[fd00::1]:3306" sets the host to "fd00::1"
    // and the port to 3306.
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    QString host = address.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    config.SetDBServer(host);
    config.SetDBPort(address.mid(colon + 1).toInt());
    return config;
}

QString ConfiguredAddress(const config::TCustomDBSrvConfigure& config) {
    // Rebuilt from the configuration, so a connection opened with no address is shown in the same
    // form as the others.
    return TNodeAddress{config.DBServer(), config.DBPort()}.Text();
}

// The addresses a run tries for the nodes of a cluster, each once, in the
// order of their sources.
class TNodeCandidates {
public:
    // The order of the enum is the order in which addresses are tried: nodes already reached, the
    // incoming addresses the cluster reports, hosts named in the cluster's settings, then the
    // operator's. kSources is the number of sources.
    enum TSource { kReachedBefore, kIncoming, kNamedByCluster, kNamedByOperator, kSources };

    void Add(TSource source, const QString& address) {
        // An address already tried or queued under any source is not added again, so the first
        // source to add it decides when it is tried.
        const bool known =
            tried_.contains(address) ||
            std::any_of(untried_.begin(), untried_.end(),
                        [&](const QStringList& list) { return list.contains(address); });
        if (!known) {
            untried_[source] << address;
        }
    }
    // The hosts the node of `db` names for the cluster and for itself, at
    // `port`.
    void AddNamedBy(TMergeDatabase& db, int port) {
        QStringList hosts =
            ClusterAddressHosts(ServerValue(db, "GLOBAL_VARIABLES", "WSREP_CLUSTER_ADDRESS"));
        hosts << HostOfNodeAddress(ServerValue(db, "GLOBAL_VARIABLES", "WSREP_NODE_ADDRESS"));
        for (const QString& host : hosts) {
            if (!host.isEmpty()) {
                Add(kNamedByCluster, TNodeAddress{host, port}.Text());
            }
        }
    }
    // The next address to try, taken as tried; empty when none is left.
    QString Next() {
        // Earlier sources are emptied first. An address that AddNamedBy adds during the search is
        // tried before any later source.
        for (QStringList& list : untried_) {
            if (!list.isEmpty()) {
                tried_ << list.takeFirst();
                return tried_.back();
            }
        }
        return QString();
    }
    void SetTried(const QString& address) { tried_ << address; }
    const QStringList& Tried() const { return tried_; }

private:
    QList<QStringList> untried_ = QList<QStringList>(kSources);
    QStringList tried_;
};

// The nodes of a cluster of `size` nodes that are not at `reached` among
// them (wsrep_local_index), each with the address it reports: the cluster
// lists `incoming` in the nodes' order.
QStringList MissingNodes(const QList<qint64>& reached, qsizetype size,
                         const QStringList& incoming) {
    QStringList missing;
    // Indexes run from 0 to size-1, the same as wsrep_local_index. Reported addresses are attached
    // only when there is one per node, since otherwise an index cannot be matched to an address.
    // Example: size 3 with orders 0 and 2 reached lists only node 2.
    for (qint64 index = 0; index < size; ++index) {
        if (reached.contains(index)) {
            continue;
        }
        missing << (incoming.size() == size ? QStringLiteral("第 %1 个节点(报告的地址 %2)")
                                                  .arg(index + 1)
                                                  .arg(incoming[index].trimmed())
                                            : QStringLiteral("第 %1 个节点").arg(index + 1));
    }
    return missing;
}

// Whether the connection is encrypted, and how: the cipher its session uses.
void LogTls(const TRunConnection& connection) {
    TManagerDatabase db(*connection.manager);
    const QString cipher = db.SelectFirstText(
        QStringLiteral("SELECT VARIABLE_VALUE AS v FROM information_schema.SESSION_STATUS WHERE "
                       "VARIABLE_NAME = 'SSL_CIPHER'"),
        QStringLiteral("v"));
    // An empty cipher is logged as unencrypted.
    AddLog(QStringLiteral("数据库连接 %1: TLS %2")
               .arg(connection.address, cipher.isEmpty() ? QStringLiteral("未加密") : cipher));
}

}  // namespace

std::unique_ptr<TRunConnection> TServerTopology::Open(const TPartition& partition,
                                                      const QString& address) {
    // An empty address uses the configured server. Otherwise a copy of the configuration is
    // pointed at the address, keeping its login and database.
    const config::TCustomDBSrvConfigure config =
        address.isEmpty() ? partition.config : AtAddress(partition.config, address.trimmed());
    auto connection = std::make_unique<TRunConnection>();
    connection->partition = partition;
    connection->address = ConfiguredAddress(config);
    connection->manager = ConnectPartition(config);
    TManagerDatabase db(*connection->manager);
    connection->mark = sessions_.MarkOf(db);
    connection->id =
        db.SelectFirstText(QStringLiteral("SELECT CONNECTION_ID() AS id"), QStringLiteral("id"));
    // -1 when no known node's mark is seen from this session: a server or node new to the run.
    connection->node = NodeOf(db);
    if (connection->node >= 0) {
        // On a cluster every node gets the same "cluster:" identity from the shared state UUID. A
        // plain server is left empty here for Place to fill.
        connection->server.identity = nodes_[connection->node].server;
    } else if (ServerValue(db, "GLOBAL_VARIABLES", "WSREP_ON") == QLatin1String("ON")) {
        connection->server.identity = QStringLiteral("cluster:") +
                                      ServerValue(db, "GLOBAL_STATUS", "WSREP_CLUSTER_STATE_UUID");
    }
    connection->server.ignoreCase = NamesIgnoreCase(db);
    // The case rule and the PROCESS right are read for each connection, since they depend on the
    // server and the login.
    connection->seesAllSessions = HoldsGlobalRight(db, QStringLiteral("PROCESS"));
    return connection;
}

void TServerTopology::Place(TRunConnection& connection) {
    TNode node;
    node.address = connection.address;
    node.mark = connection.mark;
    if (connection.server.identity.isEmpty()) {
        // Plain servers are numbered by their node index ("server:0", "server:1"), which stays
        // unique because each placed node gets a new index.
        connection.server.identity = QStringLiteral("server:%1").arg(nodes_.size());
    }
    node.server = connection.server.identity;
    if (IsCluster(node.server)) {
        TManagerDatabase db(*connection.manager);
        // The cluster's wsrep_local_index orders the nodes for sorting and for the missing-node
        // report; a plain server keeps the default order.
        node.order = ServerValue(db, "GLOBAL_STATUS", "WSREP_LOCAL_INDEX").toLongLong();
    }
    // Once the node and its mark are in nodes_, later connections to the same server match it
    // through NodeOf.
    connection.node = static_cast<int>(nodes_.size());
    nodes_.push_back(node);
}

bool TServerTopology::Connect(const QList<TPartition>& partitions) {
    // Every operator address is checked before any connection is made, so a mistyped address fails
    // the run before connecting.
    for (const QString& address : namedNodes_) {
        if (!ParseNodeAddress(address)) {
            AddLog(
                QStringLiteral("数据库链接失败:集群节点地址 %1 无效,应为 host:port").arg(address));
            return false;
        }
    }
    for (const TPartition& partition : partitions) {
        AddLog(QStringLiteral("测试数据库链接:") + partition.path);
        try {
            // Partitions are connected in order. At the first failure Connect returns false;
            // connections already made stay open until Release.
            connections_.push_back(Open(partition, QString()));
            LogTls(*connections_.back());
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("数据库链接失败:") + partition.path + QStringLiteral(" E:") +
                   ErrorText(error));
            return false;
        }
        TRunConnection& connection = *connections_.back();
        if (connection.node < 0) {
            Place(connection);
        }
        // Each partition on a cluster must reach every node as its own login; one missing node
        // fails the run.
        if (IsCluster(connection.server.identity) && !ReachOtherNodes(connection)) {
            return false;
        }
    }
    return true;
}

void TServerTopology::LogNodesMissing(const TPartition& partition, qsizetype size,
                                      const QList<int>& reached, const QStringList& incoming,
                                      const QStringList& tried) const {
    QList<qint64> orders;
    QStringList reachedAt;
    for (const int node : reached) {
        // Orders stand for the wsrep_local_index positions that MissingNodes leaves out.
        orders << nodes_[node].order;
        reachedAt << nodes_[node].address;
    }
    AddLog(QStringLiteral("数据库链接失败:%1 数据库集群有 %2 个节点,只连接到 %3 个(%4)。"
                          "未能连接:%5。已尝试的地址:%6。请在每个节点上设置 "
                          "wsrep_node_incoming_address 为本机能连接的地址,或在合区工具中"
                          "填写集群各节点的地址(host:port)。")
               .arg(partition.path, QString::number(size), QString::number(reached.size()),
                    reachedAt.join(QStringLiteral(", ")),
                    MissingNodes(orders, size, incoming).join(QStringLiteral(", ")),
                    tried.join(QStringLiteral(", "))));
}

bool TServerTopology::ReachOtherNodes(const TRunConnection& first) {
    const TPartition partition = first.partition;
    const QString cluster = first.server.identity;
    TManagerDatabase db(*first.manager);
    const qsizetype size = ServerValue(db, "GLOBAL_STATUS", "WSREP_CLUSTER_SIZE").toLongLong();
    const QStringList incoming = ServerValue(db, "GLOBAL_STATUS", "WSREP_INCOMING_ADDRESSES")
                                     .split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The last element is the connection just opened for this partition, so it is skipped. A match
    // means an earlier partition already reached this cluster; the node list is then not logged
    // again.
    const bool reachedBefore = std::any_of(
        connections_.begin(), connections_.end() - 1,
        [&](const std::unique_ptr<TRunConnection>& c) { return c->server.identity == cluster; });
    TNodeCandidates candidates;
    // The first connection's address is marked tried so it is not opened again.
    candidates.SetTried(first.address);
    // Addresses of the cluster's nodes that the run already knows are tried first.
    for (const QString& address : NodeAddresses(cluster)) {
        candidates.Add(TNodeCandidates::kReachedBefore, address);
    }
    for (const QString& address : incoming) {
        // Reported addresses that do not parse, such as "AUTO", are skipped.
        if (ParseNodeAddress(address)) {
            candidates.Add(TNodeCandidates::kIncoming, address.trimmed());
        }
    }
    const int port = partition.config.DBPort();
    candidates.AddNamedBy(db, port);
    for (const QString& address : namedNodes_) {
        candidates.Add(TNodeCandidates::kNamedByOperator, address.trimmed());
    }
    QList<int> reached{first.node};
    // The search stops when the reached count equals the cluster size or the candidates run out;
    // each address is opened at most once.
    for (QString address = candidates.Next(); reached.size() < size && !address.isEmpty();
         address = candidates.Next()) {
        std::unique_ptr<TRunConnection> node;
        try {
            node = Open(partition, address);
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("数据库集群节点 %1 无法连接:%2 E:").arg(address, partition.path) +
                   ErrorText(error));
            continue;
        }
        // An address that reaches another server or another cluster is logged and skipped.
        if (node->server.identity != cluster) {
            AddLog(
                QStringLiteral("数据库集群节点 %1 不属于该集群:%2").arg(address, partition.path));
            continue;
        }
        if (node->node < 0) {
            Place(*node);
        }
        // A connection to a node already reached is discarded, which closes it. A newly reached
        // node's own wsrep settings add more candidates.
        if (!reached.contains(node->node)) {
            LogTls(*node);
            reached << node->node;
            TManagerDatabase nodeDb(*node->manager);
            candidates.AddNamedBy(nodeDb, port);
            connections_.push_back(std::move(node));
        }
    }
    if (reached.size() < size) {
        LogNodesMissing(partition, size, reached, incoming, candidates.Tried());
        return false;
    }
    if (!reachedBefore) {
        AddLog(QStringLiteral("数据库集群节点: ") +
               NodeAddresses(cluster).join(QStringLiteral(", ")));
    }
    return true;
}

QStringList TServerTopology::NodeAddresses(const QString& identity) const {
    std::vector<const TNode*> nodes;
    for (const TNode& node : nodes_) {
        if (node.server == identity) {
            nodes.push_back(&node);
        }
    }
    // Sorted by wsrep_local_index, so addresses come in the cluster's node order.
    std::sort(nodes.begin(), nodes.end(),
              [](const TNode* a, const TNode* b) { return a->order < b->order; });
    QStringList addresses;
    for (const TNode* node : nodes) {
        addresses << node->address;
    }
    return addresses;
}

int TServerTopology::NodeOf(TMergeDatabase& db) const {
    QList<int> nodeMarks;
    for (const TNode& node : nodes_) {
        nodeMarks << node.mark;
    }
    // indexOf gives -1 when the returned mark belongs to no known node.
    return static_cast<int>(nodeMarks.indexOf(sessions_.SessionOnSameServer(db, nodeMarks)));
}

TRunConnection& TServerTopology::OpenOn(const TPartition& partition, int node) {
    std::unique_ptr<TRunConnection> connection = Open(partition, nodes_[node].address);
    // The connection is discarded, which closes it, and Open's throw reaches the caller.
    if (connection->node != node) {
        throw std::runtime_error(QStringLiteral("数据库地址 %1 连接到了另一个数据库服务器")
                                     .arg(nodes_[node].address)
                                     .toStdString());
    }
    // connections_ holds pointers, so references to earlier connections stay valid as the list
    // grows, until Release.
    connections_.push_back(std::move(connection));
    return *connections_.back();
}

TRunConnection& TServerTopology::ConnectionOf(const QString& folder) {
    for (const auto& connection : connections_) {
        if (connection->partition.folder == folder) {
            return *connection;
        }
    }
    // The folder must have been connected.
    throw std::logic_error("no connection for " + folder.toStdString());
}

TServer TServerTopology::ServerOf(const QString& folder) const {
    return const_cast<TServerTopology*>(this)->ConnectionOf(folder).server;
}

const TPartition& TServerTopology::PartitionOf(const QString& folder) const {
    return const_cast<TServerTopology*>(this)->ConnectionOf(folder).partition;
}

std::vector<TRunConnection*> TServerTopology::FirstPerNode(const QString& identity) {
    return FirstPerNodeOf(
        [&](const TRunConnection& connection) { return connection.server.identity == identity; });
}

std::vector<TRunConnection*> TServerTopology::FolderPerNode(const QString& folder) {
    return FirstPerNodeOf(
        [&](const TRunConnection& connection) { return connection.partition.folder == folder; });
}

std::vector<TRunConnection*> TServerTopology::FirstPerNodeOf(
    const std::function<bool(const TRunConnection&)>& wanted) {
    std::vector<TRunConnection*> first;
    for (const auto& connection : connections_) {
        // The first wanted connection on each node is kept, in the order of connections_.
        const bool seen = std::any_of(first.begin(), first.end(), [&](TRunConnection* f) {
            return f->node == connection->node;
        });
        if (wanted(*connection) && !seen) {
            first.push_back(connection.get());
        }
    }
    // Sorting by node order means callers take and check locks node by node in the cluster's
    // order.
    std::sort(first.begin(), first.end(), [this](TRunConnection* a, TRunConnection* b) {
        return nodes_[a->node].order < nodes_[b->node].order;
    });
    return first;
}

bool TServerTopology::IsCluster(const QString& identity) const {
    return identity.startsWith(QLatin1String("cluster:"));
}

void TServerTopology::Release() {
    // Clearing connections_ closes every connection, which frees the server locks held through
    // them. Clearing nodes_ means a later Connect starts with no known nodes.
    connections_.clear();
    nodes_.clear();
}

}  // namespace olvek::merge
