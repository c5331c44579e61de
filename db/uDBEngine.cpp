/*
 * Builds the database manager for a provider name. NewManager picks the subclass by dialect, and
 * CreateDBManager gives it the TLS settings before Connect opens the connection, then returns it
 * as the base type.
 */
#include "db/uDBEngine.h"

namespace olvek::db {

namespace {

std::unique_ptr<TUniDBManager> NewManager(const QString& provider) {
    switch (ProviderToDBType(provider)) {
        case udtSQLite:
            return std::make_unique<TSQLiteDBManager>();
        case udtMySQL:
            return std::make_unique<TMySQLDBManager>();
        case udtMSSQL:
            return std::make_unique<TMSSQLDBManager>();
        case udtUnkown:
            break;
    }
    throw EDBError("Unkown database type.");
}

}  // namespace

std::unique_ptr<TDBManager> CreateDBManager(const QString& provider, const QString& server,
                                            const QString& dataBase, const QString& userName,
                                            const QString& password, std::int32_t port,
                                            const TTlsSettings& tls) {
    try {
        std::unique_ptr<TUniDBManager> manager = NewManager(provider);
        manager->SetTls(tls);
        manager->Connect(provider, server, dataBase, userName, password, port);
        return manager;
    } catch (const std::exception& error) {
        throw EDBError(QStringLiteral("创建数据库对象:[%1] 错误 , %2")
                           .arg(provider, QString::fromUtf8(error.what()))
                           .toStdString());
    }
}

}  // namespace olvek::db
