#pragma once

// TLS for the connections of Qt's MySQL driver.
//
// The driver passes a CA, a certificate and a key to the client library
// (libmariadb), which then encrypts, and with a CA refuses a certificate the
// CA did not sign. But the driver has no option for the library's check of
// the host name, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, without which a
// certificate the CA issued to any other server passes, nor for refusing a
// server that offers no TLS before the login is sent. So the program sets
// the TLS options on the driver's handle itself, at the one moment between
// the driver's setup and the handshake: it defines mysql_real_connect,
// which the driver, loaded as a plugin, finds in the program before the
// library's own (the program exports it; see db/CMakeLists.txt), sets the
// options of the connection this thread is opening and calls the library's.

#include "db/TlsSettings.h"

#include <QSqlError>
#include <QString>

namespace olvek::db {

// The TLS settings of the MySQL connection the calling thread opens while
// this lives.
class TClientTls {
public:
    explicit TClientTls(const TTlsSettings& settings);
    ~TClientTls();
    TClientTls(const TClientTls&) = delete;
    TClientTls& operator=(const TClientTls&) = delete;

    // Whether the settings reached the client library: false when the driver
    // connected past the program's mysql_real_connect, which would leave the
    // connection unverified.
    bool Applied() const { return FApplied; }

    // Applies the pending settings of the calling thread, if any, to `mysql`
    // (a MYSQL handle about to connect).
    static void ApplyPending(void* mysql);

private:
    const TTlsSettings& FSettings;
    bool FApplied = false;
    TClientTls* FOuter;
};

// What the client library's error says of the server's TLS, naming the
// server: no TLS offered, a certificate not trusted, one issued to another
// host. Empty for an error of another kind.
QString TlsRefusal(const QSqlError& error, const QString& server);

// "数据库服务器 <server> 未提供 TLS 加密连接": the refusal of a server that
// answered in plain text where TLS was required.
QString NoTlsRefusal(const QString& server);

}  // namespace olvek::db
