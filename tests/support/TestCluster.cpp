/*
 * Reads the cluster's node list and administrator login from environment variables named with the
 * object's prefix, reading them again on every call, and opens sessions on single nodes. Node
 * resolves a 1-based index to an address, and SessionOn connects to it. ValueOn and Checksums each
 * open a new session and make it wait for the cluster's earlier writes before reading. That lets a
 * test compare what each node holds after a write made on another node.
 */
#include "tests/support/TestCluster.h"

#include "db/UniQuery.h"

#include <cstdlib>
#include <stdexcept>

namespace olvek::test {

namespace {

QString RequiredEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // Only an unset variable throws; one set to an empty string passes through as empty.
    if (value == nullptr) {
        throw std::runtime_error("no test cluster: " + name +
                                 " is not set (run the tests through ctest, which starts it)");
    }
    return QString::fromUtf8(value);
}

// A session each of whose statements, SHOW TABLES included, waits until its
// node has applied every write the cluster committed before.
std::unique_ptr<db::TDBManager> Synced(std::unique_ptr<db::TDBManager> session) {
    session->ExecSQL(QStringLiteral("SET SESSION wsrep_sync_wait = 15"));
    return session;
}

}  // namespace

QStringList TestCluster::Addresses() const {
    // Empty entries are dropped, so "a:1  b:2" with two spaces still gives two addresses.
    return RequiredEnv(prefix_ + "CLUSTER_NODES").split(' ', Qt::SkipEmptyParts);
}

int TestCluster::Size() const {
    return static_cast<int>(Addresses().size());
}

MySqlServer TestCluster::Node(int n) const {
    // value() gives an empty string when n is out of range (0, or above Size()), which the check
    // below turns into an exception.
    const QString address = Addresses().value(n - 1);
    if (address.isEmpty()) {
        throw std::runtime_error("the test cluster has no node " + std::to_string(n));
    }
    return MySqlServer{address.section(':', 0, 0), address.section(':', 1).toInt(),
                       RequiredEnv(prefix_ + "USER"), RequiredEnv(prefix_ + "PASSWORD")};
}

QString TestCluster::Address(int n) const {
    const MySqlServer node = Node(n);
    return QStringLiteral("%1:%2").arg(node.host).arg(node.port);
}

std::unique_ptr<db::TDBManager> TestCluster::SessionOn(int n, const QString& database,
                                                       const PartitionSettings* login) const {
    const MySqlServer node = Node(n);
    // A given login replaces only the user and password; host and port stay the node's.
    return db::CreateDBManager(QStringLiteral("MySQL"), node.host, database,
                               login ? login->user : node.user,
                               login ? login->password : node.password, node.port);
}

QString TestCluster::ValueOn(int n, const QString& database, const QString& sql) const {
    QStringList values;
    Synced(SessionOn(n, database))->QueryValues(sql, values);
    // Empty when the query returns no rows.
    return values.value(0);
}

QStringList TestCluster::Checksums(int n, const QString& database) const {
    const auto session = Synced(SessionOn(n, database));
    QStringList tables;
    session->QueryValues(QStringLiteral("SHOW TABLES"), tables);
    QStringList checksums;
    for (const QString& table : tables) {
        const auto query =
            session->Query(QStringLiteral("CHECKSUM TABLE %1 EXTENDED").arg(SqlIdentifier(table)));
        for (query->Open(); !query->Eof(); query->Next()) {
            // CHECKSUM TABLE reports the table and its checksum as its first two columns.
            checksums << query->Fields(0).AsString() + ' ' + query->Fields(1).AsString();
        }
    }
    // Sorted, so the order SHOW TABLES lists tables in does not affect comparisons between nodes.
    checksums.sort();
    return checksums;
}

}  // namespace olvek::test
