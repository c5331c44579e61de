#pragma once

#include "config/uSrvConfigure.h"
#include "db/uDBEngine.h"
#include "gamedb/VarnEngine.DB.h"

#include <memory>

#include <QString>

namespace olvek::merge {

// A partition's settings, read from its folder's configuration file. Throws
// EConfigError when the file cannot be opened (or, when missing, created).
config::TCustomDBSrvConfigure ReadPartitionConfig(const QString& folder);

// `folder` with a trailing separator, as the folder choosers give it.
QString PartitionFolder(const QString& folder);

// A partition of a run: its folder and configuration file, and the settings
// read from the file once, when the run starts.
struct TPartition {
    QString folder;
    QString path;
    config::TCustomDBSrvConfigure config;
};
TPartition ReadPartition(const QString& folder);

// The database login password of a partition (its stored form decoded).
QString DecodedPassword(const config::TCustomDBSrvConfigure& config);

// A connection a run keeps to a partition's database, with its settings.
// The run may leave it idle far longer than the server lets an idle session
// live (a connection holding the run's locks is idle for the whole run), so
// its session waits as long as the server allows. It never reconnects: once
// lost, each statement on it fails, naming the connection. It uses TLS as
// TPartitionTls says.
std::unique_ptr<db::TDBManager> ConnectPartition(const config::TCustomDBSrvConfigure& config);

// How long a statement of a run waits for a table lock before it fails.
constexpr int kRunLockWaitSeconds = 10;

// The game database engine of a partition, connected as ConnectPartition
// connects.
std::unique_ptr<gamedb::TVarnDBEngine> OpenEngine(const config::TCustomDBSrvConfigure& config);

// A partition's database and its character and guild tables there, as its
// engine names them; no connection is made.
struct TPartitionTables {
    QString database;
    QString players;
    QString guilds;
};
TPartitionTables PartitionTables(const config::TCustomDBSrvConfigure& config);

// "host-port", as the configuration names the database server.
QString DatabaseKey(const config::TCustomDBSrvConfigure& config);

}  // namespace olvek::merge
