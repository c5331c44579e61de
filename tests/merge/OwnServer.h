#pragma once

#include "tests/support/TestMySql.h"

#include <QString>
#include <QTemporaryDir>

namespace olvek::test {

// A MariaDB of a test's own, which it may kill and restart on the same port
// (the partitions' configuration files name the port); the shared test
// servers stay out of harm's way.
class TOwnServer {
public:
    TOwnServer();
    ~TOwnServer();
    TOwnServer(const TOwnServer&) = delete;
    TOwnServer& operator=(const TOwnServer&) = delete;

    const MySqlServer& Server() const { return server_; }

    void Kill();
    void Restart();

private:
    void Run(const QString& action);

    QTemporaryDir dir_;
    MySqlServer server_;
};

}  // namespace olvek::test
