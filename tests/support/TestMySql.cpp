/*
 * Builds each throwaway server's connection from four environment variables sharing a prefix. The
 * first call builds it, and a function-local static keeps it after that. A missing variable throws
 * from that first call. Because the static was then never initialised, the next call tries again.
 */
#include "tests/support/TestMySql.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace olvek::test {

namespace {

QString requiredEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        throw std::runtime_error("no test database: " + name +
                                 " is not set (run the tests through ctest, which starts "
                                 "the throwaway MariaDB)");
    }
    return QString::fromUtf8(value);
}

MySqlServer ServerFromEnv(const std::string& prefix) {
    return MySqlServer{
        requiredEnv(prefix + "HOST"),
        requiredEnv(prefix + "PORT").toInt(),
        requiredEnv(prefix + "USER"),
        requiredEnv(prefix + "PASSWORD"),
    };
}

}  // namespace

const MySqlServer& testMySqlServer() {
    static const MySqlServer server = ServerFromEnv("OLVEK_TEST_MYSQL_");
    return server;
}

const MySqlServer& remoteMySqlServer() {
    static const MySqlServer server = ServerFromEnv("OLVEK_TEST_REMOTE_");
    return server;
}

const MySqlServer& replicaMySqlServer() {
    static const MySqlServer server = ServerFromEnv("OLVEK_TEST_REPLICA_");
    return server;
}

const MySqlServer& tlsMySqlServer() {
    static const MySqlServer server = ServerFromEnv("OLVEK_TEST_TLS_");
    return server;
}

const MySqlServer& tlsRemoteMySqlServer() {
    static const MySqlServer server = ServerFromEnv("OLVEK_TEST_TLS_REMOTE_");
    return server;
}

QString tlsCertFile(const QString& name) {
    // Read on every call, not kept.
    return requiredEnv("OLVEK_TEST_TLS_CERTS") + u'/' + name;
}

}  // namespace olvek::test
