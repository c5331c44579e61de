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

// The two throwaway MariaDB servers that offer TLS, for the tests of
// encrypted connections: OLVEK_TEST_TLS_* and OLVEK_TEST_TLS_REMOTE_*. Their
// certificate is for 127.0.0.1 and localhost; the first also listens on
// 127.0.0.2.
const MySqlServer& tlsMySqlServer();
const MySqlServer& tlsRemoteMySqlServer();
// The file of the throwaway certificates (OLVEK_TEST_TLS_CERTS): "ca.pem",
// "other-ca.pem", "client.pem", "client.key".
QString tlsCertFile(const QString& name);

}  // namespace olvek::test
