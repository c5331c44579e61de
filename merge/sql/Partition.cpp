#include "merge/sql/Partition.h"

#include "config/uEDCode.h"
#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/PartitionTls.h"
#include "merge/sql/RunSessions.h"

#include <QDir>

namespace olvek::merge {

namespace {

// A run's session is never replaced: a new one would lack the run's locks
// (its mark among them), its session settings and the state of its copies,
// and a statement on it would go on as if nothing had happened. A lost
// connection fails the run instead. The session lives as long as the server
// lets it: a year, the longest wait_timeout a server takes. A session opened
// while a run goes on is marked as the run's.
//
// The run holds read locks on the live tables it reads, so none of its
// reads waits for a writer; one waits for a table only behind another
// session's request for it that the run's own locks hold back (LOCK TABLES
// … WRITE, FLUSH TABLES of it, a change of it). Such a wait fails the run
// after kRunLockWaitSeconds instead of holding it, and the game's tables
// with it, for good.
void KeepSessionForTheRun(db::TDBManager& manager) {
    manager.SetReconnect(false);
    manager.ExecSQL(
        QStringLiteral("SET SESSION wait_timeout = 31536000, interactive_timeout = 31536000, "
                       "lock_wait_timeout = %1")
            .arg(kRunLockWaitSeconds));
    if (TRunSessions* sessions = TRunSessions::Current()) {
        TManagerDatabase db(manager);
        sessions->Mark(db);
    }
}

// Table names take the server id as an unsigned 16-bit value.
quint16 EngineServerId(const config::TCustomDBSrvConfigure& config) {
    return static_cast<quint16>(config.ServerID());
}

}  // namespace

config::TCustomDBSrvConfigure ReadPartitionConfig(const QString& folder) {
    config::TCustomDBSrvConfigure config;
    config.LoadFromXMLFile(config::PartitionConfigFileName(folder));
    return config;
}

QString PartitionFolder(const QString& folder) {
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator())) {
        return folder;
    }
    return folder + QDir::separator();
}

TPartition ReadPartition(const QString& folder) {
    return {folder, config::PartitionConfigFileName(folder), ReadPartitionConfig(folder)};
}

QString DecodedPassword(const config::TCustomDBSrvConfigure& config) {
    return config::DecodeDBPassword(config.DBPassword().toLocal8Bit());
}

std::unique_ptr<db::TDBManager> ConnectPartition(const config::TCustomDBSrvConfigure& config) {
    auto manager = db::CreateDBManager(
        QStringLiteral("MySQL"), config.DBServer(), config.DBDataBase(), config.DBUserName(),
        DecodedPassword(config), config.DBPort(), TPartitionTls::Current());
    KeepSessionForTheRun(*manager);
    return manager;
}

std::unique_ptr<gamedb::TVarnDBEngine> OpenEngine(const config::TCustomDBSrvConfigure& config) {
    auto engine = std::make_unique<gamedb::TVarnDBEngine>(
        EngineServerId(config), config.DBServer(), config.DBPort(), config.DBUserName(),
        DecodedPassword(config), config.DBDataBase(), TPartitionTls::Current());
    KeepSessionForTheRun(engine->DBManager());
    return engine;
}

TPartitionTables PartitionTables(const config::TCustomDBSrvConfigure& config) {
    const quint16 serverId = EngineServerId(config);
    return {config.DBDataBase(), gamedb::TVarnDBEngine::PlayerTableName(serverId),
            gamedb::TVarnDBEngine::GuildTableName(serverId)};
}

QString DatabaseKey(const config::TCustomDBSrvConfigure& config) {
    return QStringLiteral("%1-%2").arg(config.DBServer(), QString::number(config.DBPort()));
}

}  // namespace olvek::merge
