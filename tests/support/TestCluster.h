#pragma once

#include "db/uDBEngine.h"
#include "tests/support/Partitions.h"
#include "tests/support/TestMySql.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace olvek::test {

// A throwaway Galera cluster of scripts/mariadb-cluster.sh as the
// environment hands it to a test: with `prefix` "OLVEK_TEST_MYSQL_", the
// nodes' client addresses in OLVEK_TEST_MYSQL_CLUSTER_NODES ("host:port",
// space-separated) and the administrator's login in OLVEK_TEST_MYSQL_USER
// and _PASSWORD. Throws std::runtime_error when the environment names none.
class TestCluster {
public:
    explicit TestCluster(std::string prefix) : prefix_(std::move(prefix)) {}

    int Size() const;
    // Node `n`, from 1, as the administrator.
    MySqlServer Node(int n) const;
    QString Address(int n) const;
    // A new session on node `n` with `database` current, as the
    // administrator or, given `login`, as that login.
    std::unique_ptr<db::TDBManager> SessionOn(int n, const QString& database,
                                              const PartitionSettings* login = nullptr) const;
    // The first value `sql` reads on node `n`, once the node has applied
    // every write the cluster committed before.
    QString ValueOn(int n, const QString& database, const QString& sql) const;
    // Each table of `database` on node `n` with a checksum of its rows, once
    // the node has applied every write the cluster committed before.
    QStringList Checksums(int n, const QString& database) const;

private:
    QStringList Addresses() const;

    std::string prefix_;
};

}  // namespace olvek::test
