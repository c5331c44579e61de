/*
 * Reads a partition folder's XML configuration and derives what the merge needs from it: the
 * decoded database password, a database engine opened with those settings, and a key naming the
 * database server.
 */
#include "merge/Partition.h"

#include "config/uEDCode.h"

namespace olvek::merge {

config::TCustomDBSrvConfigure ReadPartitionConfig(const QString& folder) {
    config::TCustomDBSrvConfigure config;
    config.LoadFromXMLFile(config::PartitionConfigFileName(folder));
    return config;
}

QString DecodedPassword(const config::TCustomDBSrvConfigure& config) {
    return config::DecodeDBPassword(config.DBPassword().toLocal8Bit());
}

std::unique_ptr<gamedb::TVarnDBEngine> OpenEngine(const config::TCustomDBSrvConfigure& config) {
    // Table names take the server id as an unsigned 16-bit value.
    return std::make_unique<gamedb::TVarnDBEngine>(
        static_cast<quint16>(config.ServerID()), config.DBServer(), config.DBPort(),
        config.DBUserName(), DecodedPassword(config), config.DBDataBase());
}

// Partitions with the same host and port get the same key, for example "db1-3306", whatever
// database they use on that server.
QString DatabaseKey(const config::TCustomDBSrvConfigure& config) {
    return QStringLiteral("%1-%2").arg(config.DBServer(), QString::number(config.DBPort()));
}

}  // namespace olvek::merge
