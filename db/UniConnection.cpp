/*
 * Wraps one named Qt SQL connection for SQLite, MySQL and SQL Server. Qt registers the connection
 * name on the first Open, and the destructor removes it. Each Open applies the stored settings
 * again, opens the driver (with TLS checks for MySQL), runs the session statements, records the
 * MySQL session id and bumps the open count, which queries compare against to learn that their
 * prepared statements are stale. When a later statement fails, RaiseError separates a lost MySQL
 * session from any other driver error.
 */
#include "db/UniConnection.h"

#include "db/ClientTls.h"
#include "db/DriverError.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlQuery>

namespace olvek::db {

namespace {

QString UniqueConnectionName() {
    // The counter is static and atomic, so connections created on different threads still get
    // distinct names; the first name ends in 1.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("olvek-db-%1").arg(++counter);
}

const char* QtDriverName(TuDBType dialect) {
    switch (dialect) {
        case udtSQLite:
            return "QSQLITE";
        case udtMySQL:
            return "QMYSQL";
        case udtMSSQL:
            return "QODBC";
        case udtUnkown:
            break;
    }
    // An unknown dialect drops out of the switch and raises, so addDatabase is never called
    // without a driver name.
    throw EDBError("Unkown database type.");
}

// Whether the error says the session is gone. MySQL's client reports a
// session that the server closed or killed, or that the network cut off, as
// "server has gone away" (2006), "lost connection" (2013, 2055) or, where the
// server could still tell it, "connection was killed" (1927).
bool SessionLost(TuDBType dialect, const QSqlError& error) {
    // Only MySQL codes are recognised; for every other dialect the error counts as an ordinary
    // driver error.
    if (dialect != udtMySQL) {
        return false;
    }
    const QString code = error.nativeErrorCode();
    for (const char* lost : {"2006", "2013", "2055", "1927"}) {
        if (code == QLatin1String(lost)) {
            return true;
        }
    }
    return false;
}

// ODBC takes a value as it stands unless it holds a separator, a brace or
// blanks at either end; such a value goes between braces, a closing brace
// doubled.
QString OdbcValue(const QString& value) {
    // For example, a;b becomes {a;b} and x}y becomes {x}}y}, while abc passes unchanged; a leading
    // or trailing blank also forces braces.
    if (!value.contains(u';') && !value.contains(u'{') && !value.contains(u'}') &&
        value.trimmed() == value) {
        return value;
    }
    return u'{' + QString(value).replace(QStringLiteral("}"), QStringLiteral("}}")) + u'}';
}

}  // namespace

QString MSSQLConnectionString(const QString& server, std::int32_t port, const QString& database,
                              const QString& userName, const QString& password) {
    QString text = QStringLiteral("DRIVER={FreeTDS};SERVER=") + OdbcValue(server) + u';';
    if (port > 0) {
        text += QStringLiteral("PORT=%1;").arg(port);
    }
    text += QStringLiteral("DATABASE=") + OdbcValue(database) + QStringLiteral(";UID=") +
            OdbcValue(userName) + QStringLiteral(";PWD=") + OdbcValue(password) +
            QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8;");
    return text;
}

TUniConnection::TUniConnection() : FConnectionName(UniqueConnectionName()) {}

TUniConnection::~TUniConnection() {
    // Checking contains first covers a connection that was never opened, whose name Qt never
    // registered; the temporary handle from Database() is gone before removeDatabase runs.
    if (QSqlDatabase::contains(FConnectionName)) {
        Database().close();
        QSqlDatabase::removeDatabase(FConnectionName);
    }
}

void TUniConnection::Configure(QSqlDatabase& db) const {
    // SQL Server through ODBC takes all settings as one connection string passed as the database
    // name; the other drivers take each field separately.
    if (Dialect() == udtMSSQL) {
        db.setDatabaseName(MSSQLConnectionString(FServer, FPort, FDatabase, FUserName, FPassword));
    } else {
        db.setHostName(FServer);
        if (FPort > 0) {
            db.setPort(FPort);
        }
        db.setDatabaseName(FDatabase);
        db.setUserName(FUserName);
        db.setPassword(FPassword);
    }
    db.setConnectOptions(FConnectOptions);
}

void TUniConnection::Open() {
    // A reopen reuses the registered name, and closing first lets changed settings take effect on
    // the new open.
    QSqlDatabase db = QSqlDatabase::contains(FConnectionName)
                          ? Database()
                          : QSqlDatabase::addDatabase(QtDriverName(Dialect()), FConnectionName);
    db.close();
    Configure(db);
    OpenDriver(db);
    // A failing session statement closes the connection and raises, so Open leaves either a fully
    // set-up session or a closed one, and FLastOpenError keeps the reason for ClosedReason.
    const auto run = [&](const QString& sql) {
        QSqlQuery query(db);
        if (!query.exec(sql)) {
            FLastOpenError = DriverMessage(query.lastError());
            db.close();
            throw EDBError(FLastOpenError.toStdString());
        }
        return query;
    };
    for (const QString& sql : FSessionStatements) {
        run(sql);
    }
    // The id is cleared before the query, so another dialect, or a MySQL result with no row, keeps
    // no id from an earlier session.
    FSessionId.clear();
    if (Dialect() == udtMySQL) {
        QSqlQuery id = run(QStringLiteral("SELECT CONNECTION_ID()"));
        FSessionId = id.next() ? id.value(0).toString() : QString();
    }
    // This point is reached only after every step succeeds, so the error text, the loss stamp and
    // the count change only on a successful open.
    FLastOpenError.clear();
    FLostAt = QDateTime();
    ++FOpenCount;
}

void TUniConnection::OpenDriver(QSqlDatabase& db) {
    const auto fail = [&](const QString& reason) {
        FLastOpenError = reason;
        db.close();
        throw EDBError(FLastOpenError.toStdString());
    };
    if (Dialect() != udtMySQL) {
        if (!db.open()) {
            fail(DriverMessage(db.lastError()));
        }
        return;
    }
    // The files are checked before opening, so an unreadable certificate or key is reported by its
    // path instead of as a connection error; empty paths are skipped.
    for (const QString& file : {FTls.caFile, FTls.certFile, FTls.keyFile}) {
        if (!file.isEmpty() && !QFileInfo(file).isReadable()) {
            fail(QStringLiteral("TLS 文件无法读取:%1").arg(file));
        }
    }
    const TClientTls tls(FTls);
    if (!db.open()) {
        // An empty refusal means the error was not read as a TLS refusal, and the driver's own
        // message is used instead.
        const QString refusal = TlsRefusal(db.lastError(), ServerAddress());
        fail(refusal.isEmpty() ? DriverMessage(db.lastError()) : refusal);
    }
    if (!tls.Applied()) {
        fail(
            QStringLiteral("The TLS settings did not reach the MySQL client library: the program "
                           "does not export mysql_real_connect."));
    }
    // In Prefer mode a session without TLS is accepted; any other mode asks for the session's
    // cipher and refuses when the value is missing or empty.
    if (FTls.EffectiveMode() != TTlsMode::Prefer) {
        QSqlQuery cipher(db);
        if (!cipher.exec(
                QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                               "WHERE VARIABLE_NAME = 'SSL_CIPHER'"))) {
            fail(DriverMessage(cipher.lastError()));
        }
        if (!cipher.next() || cipher.value(0).toString().isEmpty()) {
            fail(NoTlsRefusal(ServerAddress()));
        }
    }
}

QString TUniConnection::ServerAddress() const {
    // Example: server db1 with port 3306 gives db1:3306, and port 0 gives db1 alone.
    return FPort > 0 ? QStringLiteral("%1:%2").arg(FServer).arg(FPort) : FServer;
}

void TUniConnection::Close() {
    if (QSqlDatabase::contains(FConnectionName)) {
        Database().close();
    }
}

bool TUniConnection::Connected() const {
    return QSqlDatabase::contains(FConnectionName) && Database().isOpen();
}

QString TUniConnection::ClosedReason() const {
    return FLastOpenError.isEmpty() ? QStringLiteral("The database connection is not open.")
                                    : FLastOpenError;
}

void TUniConnection::RaiseError(const QSqlError& error) {
    // Only a lost MySQL session reaches the code below; any other error goes to RaiseDriverError.
    if (!SessionLost(Dialect(), error)) {
        RaiseDriverError(error);
    }
    // The time is stamped only at the first loss, so every later statement on the dead session
    // reports the same moment; Open resets it.
    if (!FLostAt.isValid()) {
        FLostAt = QDateTime::currentDateTime();
    }
    // Example: user app, server db1, port 3306, database shop gives app@db1:3306/shop.
    QString which = QStringLiteral("%1@%2:%3/%4").arg(FUserName, FServer).arg(FPort).arg(FDatabase);
    if (!FSessionId.isEmpty()) {
        which += QStringLiteral(" [连接ID %1]").arg(FSessionId);
    }
    throw EDBError(QStringLiteral("数据库连接已断开:%1 (%2) %3")
                       .arg(which, FLostAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            DriverMessage(error))
                       .toStdString());
}

QStringList TUniConnection::GetTableNames() {
    switch (Dialect()) {
        case udtMySQL:
            return Column(QStringLiteral("SHOW FULL TABLES WHERE Table_type = 'BASE TABLE'"));
        case udtMSSQL:
            return Column(
                QStringLiteral("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE "
                               "= 'BASE TABLE'"));
        default:
            return Column(
                QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    }
}

QStringList TUniConnection::GetDatabaseNames() {
    switch (Dialect()) {
        case udtMySQL:
            return Column(QStringLiteral("SHOW DATABASES"));
        case udtMSSQL:
            return Column(QStringLiteral("SELECT name FROM sys.databases"));
        default:
            return {QStringLiteral("main")};
    }
}

QStringList TUniConnection::Column(const QString& sql) {
    // A closed connection reports the reason of the last failed open instead of a driver error
    // about a connection that is not open.
    if (!Connected()) {
        throw EDBError(ClosedReason().toStdString());
    }
    QSqlQuery query(Database());
    if (!query.exec(sql)) {
        RaiseError(query.lastError());
    }
    QStringList values;
    while (query.next()) {
        values << query.value(0).toString();
    }
    return values;
}

void TUniConnection::StartTransaction() {
    // The handle reaches the same named Qt session, and any failure, a lost session included, goes
    // through RaiseError.
    QSqlDatabase db = Database();
    if (!db.transaction()) {
        RaiseError(db.lastError());
    }
}

void TUniConnection::Commit() {
    QSqlDatabase db = Database();
    if (!db.commit()) {
        RaiseError(db.lastError());
    }
}

void TUniConnection::Rollback() {
    QSqlDatabase db = Database();
    if (!db.rollback()) {
        RaiseError(db.lastError());
    }
}

}  // namespace olvek::db
