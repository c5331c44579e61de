#include "db/ClientTls.h"

#include <QFile>

#include <mysql.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace olvek::db {

namespace {

thread_local TClientTls* pending = nullptr;

// The client library's error of a failed TLS handshake.
constexpr const char* kTlsErrorCode = "2026";

const char* PathOrNull(const QByteArray& path) {
    return path.isEmpty() ? nullptr : path.constData();
}

}  // namespace

TClientTls::TClientTls(const TTlsSettings& settings) : FSettings(settings), FOuter(pending) {
    pending = this;
}

TClientTls::~TClientTls() {
    pending = FOuter;
}

// mysql_ssl_set asks for TLS wherever the server offers it (the library
// copies the paths). The host name check is set either way, as a library
// that checks by default would refuse the self-signed certificates that
// Prefer and Require accept.
void TClientTls::ApplyPending(void* handle) {
    TClientTls* tls = pending;
    if (tls == nullptr) {
        return;
    }
    MYSQL* mysql = static_cast<MYSQL*>(handle);
    const TTlsSettings& settings = tls->FSettings;
    const QByteArray key = QFile::encodeName(settings.keyFile);
    const QByteArray cert = QFile::encodeName(settings.certFile);
    const QByteArray ca = QFile::encodeName(settings.caFile);
    mysql_ssl_set(mysql, PathOrNull(key), PathOrNull(cert), PathOrNull(ca), nullptr, nullptr);
    const my_bool verify = settings.EffectiveMode() == TTlsMode::Verify;
    mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    tls->FApplied = true;
    pending = tls->FOuter;  // the settings are the one connection's
}

QString NoTlsRefusal(const QString& server) {
    return QStringLiteral("数据库服务器 %1 未提供 TLS 加密连接").arg(server);
}

// The library words its TLS errors "TLS/SSL error: <reason>"; a certificate
// the CA did not sign fails with OpenSSL's reason, which names the
// certificate ("self-signed certificate in certificate chain", "unable to
// get local issuer certificate", "certificate has expired").
QString TlsRefusal(const QSqlError& error, const QString& server) {
    if (error.nativeErrorCode() != QLatin1String(kTlsErrorCode)) {
        return {};
    }
    const QString text = error.databaseText();
    if (text.contains(QLatin1String("SSL is required, but the server does not support it"))) {
        return NoTlsRefusal(server);
    }
    if (text.contains(QLatin1String("Validation of SSL server certificate failed"))) {
        return QStringLiteral("数据库服务器 %1 的证书与主机名不符").arg(server);
    }
    if (text.contains(QLatin1String("certificate"))) {
        return QStringLiteral("数据库服务器 %1 的证书不受信任:%2").arg(server, text);
    }
    return QStringLiteral("数据库服务器 %1 的 TLS 连接失败:%2").arg(server, text);
}

}  // namespace olvek::db

// The driver's call to connect: the pending TLS settings first, then the
// library's own function.
extern "C" MYSQL* mysql_real_connect(MYSQL* mysql, const char* host, const char* user,
                                     const char* passwd, const char* db, unsigned int port,
                                     const char* unixSocket, unsigned long clientFlag) {
    using TConnect = decltype(&mysql_real_connect);
    static const auto library = reinterpret_cast<TConnect>(dlsym(RTLD_NEXT, "mysql_real_connect"));
    if (library == nullptr) {
        std::fputs("mysql_real_connect: the client library is not loaded\n", stderr);
        std::abort();
    }
    olvek::db::TClientTls::ApplyPending(mysql);
    return library(mysql, host, user, passwd, db, port, unixSocket, clientFlag);
}
