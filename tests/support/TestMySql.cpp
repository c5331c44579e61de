#include "tests/support/TestMySql.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace olvek::test {

namespace {

QString requiredEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        throw std::runtime_error(std::string("no test database: ") + name +
                                 " is not set (run the tests through ctest, which starts "
                                 "the throwaway MariaDB)");
    }
    return QString::fromUtf8(value);
}

}  // namespace

const MySqlServer& testMySqlServer() {
    static const MySqlServer server{
        requiredEnv("OLVEK_TEST_MYSQL_HOST"),
        requiredEnv("OLVEK_TEST_MYSQL_PORT").toInt(),
        requiredEnv("OLVEK_TEST_MYSQL_USER"),
        requiredEnv("OLVEK_TEST_MYSQL_PASSWORD"),
    };
    return server;
}

}  // namespace olvek::test
