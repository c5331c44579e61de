#pragma once

#include "db/TlsSettings.h"
#include "db/uDBTypes.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace olvek::db {

// The ODBC connection string through which the FreeTDS driver reaches a SQL
// Server. Values that hold ODBC's special characters are braced.
QString MSSQLConnectionString(const QString& server, std::int32_t port, const QString& database,
                              const QString& userName, const QString& password);

// One connection of the driver layer: the settings of a database, opened and
// closed on demand. The provider name selects Qt's driver: MySQL (any letter
// case) QMYSQL, SQLite QSQLITE, SQL Server QODBC through FreeTDS. Every
// failure raises EDBError with the driver's message.
class TUniConnection {
public:
    TUniConnection();
    ~TUniConnection();
    TUniConnection(const TUniConnection&) = delete;
    TUniConnection& operator=(const TUniConnection&) = delete;

    void SetProviderName(const QString& providerName) { FProviderName = providerName; }
    void SetServer(const QString& server) { FServer = server; }
    void SetPort(std::int32_t port) { FPort = port; }
    void SetDatabase(const QString& database) { FDatabase = database; }
    void SetUserName(const QString& userName) { FUserName = userName; }
    void SetPassword(const QString& password) { FPassword = password; }
    // Options of Qt's driver ("QSQLITE_ENABLE_SHARED_CACHE", ...).
    void SetConnectOptions(const QString& options) { FConnectOptions = options; }
    // How a MySQL connection uses TLS (see ClientTls.h); other dialects
    // ignore it.
    void SetTls(const TTlsSettings& tls) { FTls = tls; }
    // A statement that every open runs before the connection is used, so a
    // reconnect gets the same session settings as the first connect.
    void AddSessionStatement(const QString& sql) { FSessionStatements << sql; }

    TuDBType Dialect() const { return ProviderToDBType(FProviderName); }
    // Counts successful opens: a statement prepared under another count
    // belongs to a closed session.
    quint64 OpenCount() const { return FOpenCount; }
    // The server's id of the open session (MySQL); empty where there is none.
    const QString& SessionId() const { return FSessionId; }

    void Open();
    void Close();
    bool Connected() const;
    // Why the connection is closed: the error of the last failed open, or a
    // fixed text when it was never opened.
    QString ClosedReason() const;

    // The tables of the connected database: bare names, no views and no
    // system tables.
    QStringList GetTableNames();
    // The databases of the server (SQLite: the one open file, "main").
    QStringList GetDatabaseNames();

    void StartTransaction();
    void Commit();
    void Rollback();

    // Raises the driver's error. One that says the session is gone (closed
    // or killed by the server, or cut off on the way) names the connection
    // and the moment it was first found lost, before the driver's text:
    // "数据库连接已断开:<login>@<server>:<port>/<database> [连接ID <id>]
    // (<yyyy-MM-dd HH:mm:ss>) <text>". Every statement on the lost session
    // fails that way until the connection opens anew.
    [[noreturn]] void RaiseError(const QSqlError& error);

    // The Qt connection; for the driver layer's queries only.
    QSqlDatabase Database() const { return QSqlDatabase::database(FConnectionName, false); }

private:
    void Configure(QSqlDatabase& db) const;
    // Opens the driver's connection with the TLS settings in force and
    // checks that the server speaks TLS where they require it; raises the
    // reason it cannot.
    void OpenDriver(QSqlDatabase& db);
    // "server:port", as a refusal names the server.
    QString ServerAddress() const;
    // The first column of every row of `sql`.
    QStringList Column(const QString& sql);

    const QString FConnectionName;
    QString FProviderName;
    QString FServer;
    std::int32_t FPort = 0;
    QString FDatabase;
    QString FUserName;
    QString FPassword;
    QString FConnectOptions;
    TTlsSettings FTls;
    QStringList FSessionStatements;
    QString FLastOpenError;
    quint64 FOpenCount = 0;
    QString FSessionId;
    QDateTime FLostAt;  // invalid while the session is not known lost
};

}  // namespace olvek::db
