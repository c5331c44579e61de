#include "merge/RunGuard.h"

#include "merge/ManagerDatabase.h"
#include "merge/Partition.h"
#include "merge/RenameLog.h"
#include "merge/RunLog.h"
#include "merge/ServerNames.h"

#include <QThread>

#include <algorithm>

namespace olvek::merge {

namespace {

// A session that is closing (a connection of an earlier run, say) may still
// be listed for a moment: sessions found are looked for again for this long
// before they refuse the run.
constexpr int kSessionRecheckMs = 200;
constexpr int kSessionRechecks = 10;
// Sessions named in a refusal; the rest are counted.
constexpr qsizetype kSessionsNamed = 5;

}  // namespace

bool TRunGuard::Connect(const QStringList& folders) {
    for (const QString& folder : folders) {
        const QString path = config::PartitionConfigFileName(folder);
        AddLog(QStringLiteral("测试数据库链接:") + path);
        const config::TCustomDBSrvConfigure partition = ReadPartitionConfig(folder);
        TConnection connection;
        connection.serverKey = DatabaseKey(partition);
        try {
            connection.manager = db::CreateDBManager(
                QStringLiteral("MySQL"), partition.DBServer(), partition.DBDataBase(),
                partition.DBUserName(), DecodedPassword(partition), partition.DBPort());
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("数据库链接失败:") + path + QStringLiteral(" E:") +
                   QString::fromUtf8(error.what()));
            return false;
        }
        TManagerDatabase db(*connection.manager);
        connection.id = db.SelectFirstText(QStringLiteral("SELECT CONNECTION_ID() AS id"),
                                           QStringLiteral("id"));
        connection.ignoreCase = NamesIgnoreCase(db);
        connections_.push_back(std::move(connection));

        // The lock and the session check go to the first connection of the
        // database's server.
        size_t first = 0;
        while (connections_[first].serverKey != connections_.back().serverKey) {
            ++first;
        }
        const QString key = ServerName(partition.DBDataBase(), connections_[first].ignoreCase);
        const bool known =
            std::any_of(databases_.begin(), databases_.end(), [&](const TDatabase& d) {
                return d.connection == first &&
                       ServerName(d.name, connections_[first].ignoreCase) == key;
            });
        if (!known) {
            databases_.append({partition.DBDataBase(), first});
        }
    }
    return true;
}

QString TRunGuard::LockName(const TDatabase& database) const {
    return QStringLiteral("olvek-merge:") +
           ServerName(database.name, connections_[database.connection].ignoreCase);
}

QString TRunGuard::Lock() {
    for (const TDatabase& database : databases_) {
        TManagerDatabase db(*connections_[database.connection].manager);
        const QString taken = db.SelectFirstText(
            QStringLiteral("SELECT GET_LOCK(%1, 0) AS l").arg(QuoteName(LockName(database))),
            QStringLiteral("l"));
        if (taken != QLatin1String("1")) {
            return QStringLiteral("数据库 %1 正在被另一个合区或恢复任务使用,请等待其结束。")
                .arg(database.name);
        }
    }
    return QString();
}

QStringList TRunGuard::SessionsOn(const TDatabase& database) {
    const TConnection& connection = connections_[database.connection];
    QStringList own;
    for (const TConnection& other : connections_) {
        if (other.serverKey == connection.serverKey) {
            own << other.id;
        }
    }
    const QString name = ServerName(database.name, connection.ignoreCase);
    QStringList sessions;
    TManagerDatabase db(*connection.manager);
    db.ForEachRow(
        QStringLiteral("SELECT ID AS id, USER AS user, HOST AS host, DB AS db FROM "
                       "information_schema.PROCESSLIST WHERE DB IS NOT NULL AND COMMAND <> "
                       "'Daemon' AND USER <> 'system user' ORDER BY ID"),
        {QStringLiteral("id"), QStringLiteral("user"), QStringLiteral("host"),
         QStringLiteral("db")},
        [&](const QStringList& row) {
            if (!own.contains(row[0]) && ServerName(row[3], connection.ignoreCase) == name) {
                sessions << QStringLiteral("%1 %2@%3").arg(row[0], row[1], row[2]);
            }
        });
    return sessions;
}

QString TRunGuard::OtherSessions() {
    for (const TDatabase& database : databases_) {
        QStringList sessions = SessionsOn(database);
        for (int again = 0; !sessions.isEmpty() && again < kSessionRechecks; ++again) {
            QThread::msleep(kSessionRecheckMs);
            sessions = SessionsOn(database);
        }
        if (sessions.isEmpty()) {
            continue;
        }
        QString list = sessions.mid(0, kSessionsNamed).join(QStringLiteral(", "));
        if (sessions.size() > kSessionsNamed) {
            list += QStringLiteral(" 等 %1 个").arg(sessions.size() - kSessionsNamed);
        }
        return QStringLiteral("数据库 %1 仍有其他连接:%2。请先停止使用该数据库的游戏服务器和工具。")
            .arg(database.name, list);
    }
    return QString();
}

void TRunGuard::Release() {
    databases_.clear();
    connections_.clear();
}

QString TRunGuard::LostLock() {
    for (const TDatabase& database : databases_) {
        TManagerDatabase db(*connections_[database.connection].manager);
        const QString held =
            db.SelectFirstText(QStringLiteral("SELECT IS_USED_LOCK(%1) = CONNECTION_ID() AS held")
                                   .arg(QuoteName(LockName(database))),
                               QStringLiteral("held"));
        if (held != QLatin1String("1")) {
            return database.name;
        }
    }
    return QString();
}

}  // namespace olvek::merge
