#include "merge/run/ServerTopology.h"

#include "merge/record/RunLog.h"
#include "merge/run/LoginRights.h"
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
    return db.SelectFirstText(
        QStringLiteral("SELECT VARIABLE_VALUE AS v FROM information_schema.%1 WHERE "
                       "VARIABLE_NAME = '%2'")
            .arg(QLatin1String(view), QLatin1String(name)),
        QStringLiteral("v"));
}

// `config` pointed at "host:port"; a host may be an IPv6 address in brackets.
config::TCustomDBSrvConfigure AtAddress(config::TCustomDBSrvConfigure config,
                                        const QString& address) {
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
    return QStringLiteral("%1:%2").arg(config.DBServer(), QString::number(config.DBPort()));
}

// Whether the connection is encrypted, and how: the cipher its session uses.
void LogTls(const TRunConnection& connection) {
    TManagerDatabase db(*connection.manager);
    const QString cipher = db.SelectFirstText(
        QStringLiteral("SELECT VARIABLE_VALUE AS v FROM information_schema.SESSION_STATUS WHERE "
                       "VARIABLE_NAME = 'SSL_CIPHER'"),
        QStringLiteral("v"));
    AddLog(QStringLiteral("数据库连接 %1: TLS %2")
               .arg(connection.address, cipher.isEmpty() ? QStringLiteral("未加密") : cipher));
}

}  // namespace

std::unique_ptr<TRunConnection> TServerTopology::Open(const TPartition& partition,
                                                      const QString& address) {
    const config::TCustomDBSrvConfigure config =
        address.isEmpty() ? partition.config : AtAddress(partition.config, address);
    auto connection = std::make_unique<TRunConnection>();
    connection->partition = partition;
    connection->address = ConfiguredAddress(config);
    connection->manager = ConnectPartition(config);
    TManagerDatabase db(*connection->manager);
    connection->mark = sessions_.MarkOf(db);
    const QString clusterUuid =
        ServerValue(db, "GLOBAL_VARIABLES", "WSREP_ON") == QLatin1String("ON")
            ? ServerValue(db, "GLOBAL_STATUS", "WSREP_CLUSTER_STATE_UUID")
            : QString();
    connection->id =
        db.SelectFirstText(QStringLiteral("SELECT CONNECTION_ID() AS id"), QStringLiteral("id"));
    const int node = NodeOf(db);
    if (node >= 0) {
        connection->node = node;
        connection->server.identity = nodes_[node].server;
    } else {
        TNode node;
        node.address = connection->address;
        node.mark = connection->mark;
        node.server = clusterUuid.isEmpty() ? QStringLiteral("server:%1").arg(nodes_.size())
                                            : QStringLiteral("cluster:") + clusterUuid;
        if (!clusterUuid.isEmpty()) {
            node.order = ServerValue(db, "GLOBAL_STATUS", "WSREP_LOCAL_INDEX").toLongLong();
        }
        connection->node = static_cast<int>(nodes_.size());
        connection->server.identity = node.server;
        nodes_.push_back(node);
    }
    connection->server.ignoreCase = NamesIgnoreCase(db);
    connection->seesAllSessions = HoldsGlobalRight(db, QStringLiteral("PROCESS"));
    return connection;
}

bool TServerTopology::Connect(const QList<TPartition>& partitions) {
    for (const TPartition& partition : partitions) {
        AddLog(QStringLiteral("测试数据库链接:") + partition.path);
        try {
            connections_.push_back(Open(partition, QString()));
            LogTls(*connections_.back());
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("数据库链接失败:") + partition.path + QStringLiteral(" E:") +
                   ErrorText(error));
            return false;
        }
        if (IsCluster(connections_.back()->server.identity) &&
            !ReachOtherNodes(*connections_.back())) {
            return false;
        }
    }
    return true;
}

bool TServerTopology::ReachOtherNodes(const TRunConnection& first) {
    const TPartition partition = first.partition;
    TManagerDatabase db(*first.manager);
    const QStringList addresses = ServerValue(db, "GLOBAL_STATUS", "WSREP_INCOMING_ADDRESSES")
                                      .split(QLatin1Char(','), Qt::SkipEmptyParts);
    const qsizetype size = ServerValue(db, "GLOBAL_STATUS", "WSREP_CLUSTER_SIZE").toLongLong();
    const bool logged = std::any_of(connections_.begin(), connections_.end() - 1,
                                    [&](const std::unique_ptr<TRunConnection>& c) {
                                        return c->server.identity == first.server.identity;
                                    });
    if (!logged) {
        AddLog(QStringLiteral("数据库集群节点: ") + addresses.join(QStringLiteral(", ")));
    }
    QList<int> reached{first.node};
    for (const QString& address : addresses) {
        std::unique_ptr<TRunConnection> node;
        try {
            node = Open(partition, address);
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("数据库链接失败:%1 数据库集群节点 %2 E:")
                       .arg(partition.path, address) +
                   ErrorText(error));
            return false;
        }
        if (node->server.identity != first.server.identity) {
            AddLog(QStringLiteral("数据库链接失败:%1 数据库集群节点 %2 不属于该集群")
                       .arg(partition.path, address));
            return false;
        }
        if (!reached.contains(node->node)) {
            LogTls(*node);
            reached << node->node;
            connections_.push_back(std::move(node));
        }
    }
    if (reached.size() < size) {
        AddLog(QStringLiteral("数据库链接失败:%1 数据库集群有 %2 个节点,只连接到 %3 个")
                   .arg(partition.path, QString::number(size), QString::number(reached.size())));
        return false;
    }
    return true;
}

int TServerTopology::NodeOf(TMergeDatabase& db) const {
    QList<int> nodeMarks;
    for (const TNode& node : nodes_) {
        nodeMarks << node.mark;
    }
    return static_cast<int>(nodeMarks.indexOf(sessions_.SessionOnSameServer(db, nodeMarks)));
}

TRunConnection& TServerTopology::OpenOn(const TPartition& partition, int node) {
    std::unique_ptr<TRunConnection> connection = Open(partition, nodes_[node].address);
    if (connection->node != node) {
        throw std::runtime_error(QStringLiteral("数据库地址 %1 连接到了另一个数据库服务器")
                                     .arg(nodes_[node].address)
                                     .toStdString());
    }
    connections_.push_back(std::move(connection));
    return *connections_.back();
}

TRunConnection& TServerTopology::ConnectionOf(const QString& folder) {
    for (const auto& connection : connections_) {
        if (connection->partition.folder == folder) {
            return *connection;
        }
    }
    throw std::logic_error("no connection for " + folder.toStdString());
}

TServer TServerTopology::ServerOf(const QString& folder) const {
    return const_cast<TServerTopology*>(this)->ConnectionOf(folder).server;
}

const TPartition& TServerTopology::PartitionOf(const QString& folder) const {
    return const_cast<TServerTopology*>(this)->ConnectionOf(folder).partition;
}

std::vector<TRunConnection*> TServerTopology::FirstPerNode(const QString& identity) {
    std::vector<TRunConnection*> first;
    for (const auto& connection : connections_) {
        const bool seen = std::any_of(first.begin(), first.end(), [&](TRunConnection* f) {
            return f->node == connection->node;
        });
        if (connection->server.identity == identity && !seen) {
            first.push_back(connection.get());
        }
    }
    std::sort(first.begin(), first.end(), [this](TRunConnection* a, TRunConnection* b) {
        return nodes_[a->node].order < nodes_[b->node].order;
    });
    return first;
}

std::vector<TRunConnection*> TServerTopology::FolderPerNode(const QString& folder) {
    std::vector<TRunConnection*> first;
    for (const auto& connection : connections_) {
        const bool seen = std::any_of(first.begin(), first.end(), [&](TRunConnection* f) {
            return f->node == connection->node;
        });
        if (connection->partition.folder == folder && !seen) {
            first.push_back(connection.get());
        }
    }
    std::sort(first.begin(), first.end(), [this](TRunConnection* a, TRunConnection* b) {
        return nodes_[a->node].order < nodes_[b->node].order;
    });
    return first;
}

bool TServerTopology::IsCluster(const QString& identity) const {
    return identity.startsWith(QLatin1String("cluster:"));
}

void TServerTopology::Release() {
    connections_.clear();
    nodes_.clear();
}

}  // namespace olvek::merge
