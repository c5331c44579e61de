#pragma once

#include "config/uSrvConfigure.h"
#include "gamedb/VarnEngine.DB.h"

#include <memory>

#include <QString>

namespace olvek::merge {

// A partition's settings, read from its folder's configuration file. Throws
// EConfigError when the file cannot be opened (or, when missing, created).
config::TCustomDBSrvConfigure ReadPartitionConfig(const QString& folder);

// The database login password of a partition (its stored form decoded).
QString DecodedPassword(const config::TCustomDBSrvConfigure& config);

// The game database engine of a partition, connected with its settings.
std::unique_ptr<gamedb::TVarnDBEngine> OpenEngine(const config::TCustomDBSrvConfigure& config);

// A partition's database and its character and guild tables there, as its
// engine names them; no connection is made.
struct TPartitionTables {
    QString database;
    QString players;
    QString guilds;
};
TPartitionTables PartitionTables(const config::TCustomDBSrvConfigure& config);

// "host-port": partitions with equal keys live on the same database server.
QString DatabaseKey(const config::TCustomDBSrvConfigure& config);

}  // namespace olvek::merge
