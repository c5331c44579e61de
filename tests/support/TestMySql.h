#pragma once

#include <QString>

namespace olvek::test {

// Connection of the throwaway MariaDB that the test fixture started. The
// values come from OLVEK_TEST_MYSQL_HOST, _PORT, _USER and _PASSWORD.
struct MySqlServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
};

// The test server; throws std::runtime_error when the environment names none,
// so a database test fails (never skips) without its server.
const MySqlServer& testMySqlServer();

// The second throwaway MariaDB, another database server for the tests of
// sub-partitions on other servers: OLVEK_TEST_REMOTE_HOST, _PORT, _USER and
// _PASSWORD.
const MySqlServer& remoteMySqlServer();

// The replica of the test server, for the tests of runs on a replicated
// server: OLVEK_TEST_REPLICA_HOST, _PORT, _USER and _PASSWORD.
const MySqlServer& replicaMySqlServer();

}  // namespace olvek::test
