#include "merge/run/ConnectionLimits.h"

#include "merge/sql/ManagerDatabase.h"

#include <QHash>

namespace olvek::merge {

namespace {

// The sessions a run holds beside the connection test's on the main
// partition's server: one per swapped table, a probe, the rename's.
constexpr int kSwappedTables = 4;
constexpr int kSwapSessions = kSwappedTables + 2;
// The main database's engine and the two connections the copies run on.
constexpr int kMainWorkSessions = 3;
// A sub-partition's engine; on another server also a probe and the
// migration's reader.
constexpr int kSubSessions = 1;
constexpr int kMigratedSubSessions = 3;

QString Value(TMergeDatabase& db, const QString& sql) {
    return db.SelectFirstText(sql, QStringLiteral("v"));
}

// The refusal when the login of `connection`, which holds `open` of the
// run's sessions on its node, cannot have `needed` at once there.
QString LoginLimitRefusal(TRunConnection& connection, int open, int needed) {
    TManagerDatabase db(*connection.manager);
    // The login's own limit when it has one, the server's otherwise; 0:
    // none. A login sees its own sessions without any right.
    const int limit = Value(db, QStringLiteral("SELECT @@max_user_connections AS v")).toInt();
    const int used =
        Value(db, QStringLiteral("SELECT COUNT(*) AS v FROM information_schema.PROCESSLIST "
                                 "WHERE USER = SUBSTRING_INDEX(CURRENT_USER(), '@', 1)"))
            .toInt() -
        open;
    if (limit == 0 || used + needed <= limit) {
        return QString();
    }
    return QStringLiteral(
               "登录 %1 在数据库服务器 %2 上最多可有 %3 个连接,其他会话已占用 %4 "
               "个,合区需要 %5 个。请提高该登录的 max_user_connections,或先关闭该"
               "登录的其他连接。")
        .arg(connection.partition.config.DBUserName(), connection.address, QString::number(limit),
             QString::number(used), QString::number(needed));
}

// The refusal when the server of `connection`, on which the run holds
// `open` sessions, cannot take `needed` at once.
QString ServerLimitRefusal(TRunConnection& connection, int open, int needed) {
    TManagerDatabase db(*connection.manager);
    const int limit = Value(db, QStringLiteral("SELECT @@max_connections AS v")).toInt();
    const int used = Value(db, QStringLiteral("SELECT VARIABLE_VALUE AS v FROM information_schema."
                                              "GLOBAL_STATUS WHERE VARIABLE_NAME = "
                                              "'THREADS_CONNECTED'"))
                         .toInt() -
                     open;
    if (used + needed <= limit) {
        return QString();
    }
    return QStringLiteral(
               "数据库服务器 %1 最多允许 %2 个连接,其他会话已占用 %3 个,合区需要 "
               "%4 个。请提高 max_connections,或先关闭其他连接。")
        .arg(connection.address, QString::number(limit), QString::number(used),
             QString::number(needed));
}

}  // namespace

QList<TConnectionNeed> MergeConnections(const QList<TPartition>& partitions,
                                        const TRunGuard& guard) {
    const TPartition& main = partitions.front();
    const QString mainServer = guard.ServerOf(main.folder).identity;
    QList<TConnectionNeed> needs{{main.folder, 1 + kSwapSessions + kMainWorkSessions}};
    for (const TPartition& sub : partitions.mid(1)) {
        const bool migrated = guard.ServerOf(sub.folder).identity != mainServer;
        needs.append({sub.folder, 1 + (migrated ? kMigratedSubSessions : kSubSessions)});
    }
    return needs;
}

QList<TConnectionNeed> RestoreConnections(const TPartition& main) {
    return {{main.folder, 1 + kSwapSessions + 1}};
}

QString CheckConnectionLimits(TRunGuard& guard, const QList<TConnectionNeed>& needs) {
    TServerTopology& topology = guard.Topology();
    // What the run will hold on each node, by login and in all, and a
    // connection of each login there.
    QHash<int, QHash<QString, int>> byLogin;
    QHash<int, QHash<QString, TRunConnection*>> asLogin;
    for (const TConnectionNeed& need : needs) {
        for (TRunConnection* connection : topology.FolderPerNode(need.folder)) {
            const QString login = connection->partition.config.DBUserName();
            byLogin[connection->node][login] += need.connections;
            asLogin[connection->node].insert(login, connection);
        }
    }
    for (auto node = byLogin.cbegin(); node != byLogin.cend(); ++node) {
        // The run's sessions on the node so far, which the server counts.
        QHash<QString, int> open;
        int openAll = 0;
        for (const auto& connection : topology.Connections()) {
            if (connection->node == node.key()) {
                ++open[connection->partition.config.DBUserName()];
                ++openAll;
            }
        }
        int needAll = 0;
        for (auto login = node->cbegin(); login != node->cend(); ++login) {
            needAll += login.value();
            const QString refusal = LoginLimitRefusal(*asLogin[node.key()][login.key()],
                                                      open[login.key()], login.value());
            if (!refusal.isEmpty()) {
                return refusal;
            }
        }
        const QString refusal =
            ServerLimitRefusal(*asLogin[node.key()].cbegin().value(), openAll, needAll);
        if (!refusal.isEmpty()) {
            return refusal;
        }
    }
    return QString();
}

}  // namespace olvek::merge
