// Encrypted connections: what each TLS mode does against a server that
// offers TLS and one that does not, what the connection test logs of each
// connection, a client certificate for a login that needs one, and a
// cross-server merge with both servers on TLS. A refused run changes nothing
// and no message shows a password or a key.
#include "merge/run/MergeRun.h"
#include "tests/merge/MergeFixture.h"
#include "tests/support/TestMySql.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace olvek::merge {
namespace {

using db::TTlsMode;

QString Address(const QString& host, const test::MySqlServer& server) {
    return QStringLiteral("%1:%2").arg(host).arg(server.port);
}

// The lines of the connection test that tell a connection's TLS state.
QStringList TlsLines(const test::TRecordingFrontEnd& frontEnd) {
    return frontEnd.lines.filter(QRegularExpression(QStringLiteral("^数据库连接 .*: TLS ")));
}

// Everything the run showed: its lines and its boxes.
QString Shown(const test::TRecordingFrontEnd& frontEnd) {
    QStringList shown = frontEnd.lines;
    for (const auto& box : frontEnd.boxes) {
        shown << box.text;
    }
    return shown.join('\n');
}

// What the run must not show: the partitions' password and any part of the
// client's private key.
void ExpectNoSecrets(const test::TRecordingFrontEnd& frontEnd, const QString& password) {
    const QString shown = Shown(frontEnd);
    EXPECT_FALSE(shown.contains(password)) << shown.toStdString();
    QFile key(test::tlsCertFile(QStringLiteral("client.key")));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    for (const QByteArray& line : key.readAll().split('\n')) {
        if (line.size() > 16 && !line.startsWith("-----")) {
            EXPECT_FALSE(shown.contains(QString::fromLatin1(line))) << shown.toStdString();
        }
    }
    EXPECT_FALSE(shown.contains(QStringLiteral("PRIVATE KEY"))) << shown.toStdString();
}

class TlsTest : public testing::Test {
public:
    // Main partition 5 and sub-partition 2 in a new database of `server`,
    // main reached at `host` (the configured host when empty).
    void Arrange(test::TestPartitions& server, const QString& host = QString()) {
        const QString database = server.CreateDatabase();
        const test::TestPartition main = server.AddPartition(5, database);
        const test::TestPartition sub = server.AddPartition(2, database);
        server.AddCharacter(main, 50000000001, QStringLiteral("alice"), QStringLiteral("张三"));
        server.AddCharacter(sub, 20000000001, QStringLiteral("bob"), QStringLiteral("张三"));
        if (!host.isEmpty()) {
            test::PartitionSettings settings = server.SettingsFor(5, database);
            settings.host = host;
            test::WritePartitionConfig(main.folder, settings);
        }
        frontEnd.mainFolder = main.folder;
        frontEnd.subFolders = {sub.folder};
        password = server.SettingsFor(5, database).password;
        snapshot = server.Snapshot(database);
        database_ = database;
    }

    TRunResult Run(const db::TTlsSettings& settings, TRunKind kind = TRunKind::DryRun) {
        frontEnd.tls = settings;
        return TMergeRun(frontEnd, frontEnd.Request(), kind).Run();
    }

    test::TestPartitions plain{test::testMySqlServer()};
    test::TestPartitions tls{test::tlsMySqlServer()};
    test::TRecordingFrontEnd frontEnd;
    QString password;
    QStringList snapshot;
    QString database_;
};

TEST_F(TlsTest, EachModeEncryptsOrRefusesAsItSaysAndTheConnectionTestTellsWhich) {
    enum Server { Plain, Tls };
    const QString encrypted = QStringLiteral("(encrypted)");
    const struct {
        const char* what;
        Server server;
        QString host;  // the main partition's, when not the configured one
        TTlsMode mode;
        QString ca;  // a file of the test certificates
        // For a run that passes: the TLS state each connection logs,
        // `encrypted` for any cipher. For a refused one: the refusal's reason
        // after "数据库服务器 <address> ".
        QString logged;
        bool refused = false;
    } cases[] = {
        {"prefer encrypts where offered", Tls, {}, TTlsMode::Prefer, {}, encrypted},
        {"prefer goes on in plain text", Plain, {}, TTlsMode::Prefer, {}, "未加密"},
        {"require over TLS", Tls, {}, TTlsMode::Require, {}, encrypted},
        {"require without TLS", Plain, {}, TTlsMode::Require, {}, "未提供 TLS 加密连接", true},
        {"the right CA", Tls, {}, TTlsMode::Prefer, "ca.pem", encrypted},
        {"another CA",
         Tls,
         {},
         TTlsMode::Verify,
         "other-ca.pem",
         "的证书不受信任:TLS/SSL error: self-signed certificate in certificate chain",
         true},
        {"verify without a CA: the system's do not vouch",
         Tls,
         {},
         TTlsMode::Verify,
         {},
         "的证书不受信任:TLS/SSL error: self-signed certificate in certificate chain",
         true},
        {"a host the certificate does not name", Tls, "127.0.0.2", TTlsMode::Verify, "ca.pem",
         "的证书与主机名不符", true},
        {"verify without TLS", Plain, {}, TTlsMode::Verify, "ca.pem", "未提供 TLS 加密连接", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestPartitions& server = c.server == Tls ? tls : plain;
        const test::MySqlServer& login =
            c.server == Tls ? test::tlsMySqlServer() : test::testMySqlServer();
        frontEnd.lines.clear();
        frontEnd.boxes.clear();
        Arrange(server, c.host);
        db::TTlsSettings settings;
        settings.mode = c.mode;
        settings.caFile = c.ca.isEmpty() ? QString() : test::tlsCertFile(c.ca);

        const TRunResult result = Run(settings);

        const QString address = Address(c.host.isEmpty() ? login.host : c.host, login);
        const QString shown = Shown(frontEnd);
        if (c.refused) {
            EXPECT_EQ(result.outcome, TRunOutcome::Refused);
            EXPECT_TRUE(frontEnd.lines.contains(QStringLiteral("数据连接测试失败...")))
                << shown.toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral("数据库服务器 %1 %2").arg(address, c.logged)))
                << shown.toStdString();
            EXPECT_TRUE(TlsLines(frontEnd).isEmpty()) << shown.toStdString();
            EXPECT_EQ(server.Snapshot(database_), snapshot);
        } else {
            EXPECT_EQ(result.outcome, TRunOutcome::Success) << shown.toStdString();
            const QStringList lines = TlsLines(frontEnd);
            ASSERT_EQ(lines.size(), 2) << shown.toStdString();  // main and sub
            for (const QString& line : lines) {
                const QString state = line.section(QStringLiteral(": TLS "), 1);
                const QString head = line.section(QStringLiteral(": TLS "), 0, 0);
                EXPECT_EQ(head, QStringLiteral("数据库连接 ") + address);
                if (c.logged == encrypted) {
                    EXPECT_TRUE(state.startsWith(QStringLiteral("TLS_"))) << line.toStdString();
                } else {
                    EXPECT_EQ(state, c.logged);
                }
            }
        }
        ExpectNoSecrets(frontEnd, password);
    }
}

// A login the server lets in only with a client certificate of its CA.
TEST_F(TlsTest, AClientCertificateLetsInALoginThatRequiresOne) {
    Arrange(tls);
    const test::PartitionSettings login = tls.SettingsFor(5, database_);
    tls.Exec(database_, QStringLiteral("ALTER USER '%1'@'%' REQUIRE X509").arg(login.user));

    db::TTlsSettings settings;
    settings.mode = TTlsMode::Require;
    EXPECT_EQ(Run(settings).outcome, TRunOutcome::Refused);
    EXPECT_TRUE(Shown(frontEnd).contains(QStringLiteral("Access denied")))
        << Shown(frontEnd).toStdString();
    ExpectNoSecrets(frontEnd, password);

    frontEnd.lines.clear();
    frontEnd.boxes.clear();
    settings.certFile = test::tlsCertFile(QStringLiteral("client.pem"));
    settings.keyFile = test::tlsCertFile(QStringLiteral("client.key"));
    EXPECT_EQ(Run(settings).outcome, TRunOutcome::Success) << Shown(frontEnd).toStdString();
    ExpectNoSecrets(frontEnd, password);
}

// Sub-partition 7 on the other TLS server, migrated: both servers verified
// against the one CA, every connection encrypted.
TEST_F(TlsTest, ACrossServerMergeWithBothServersOnTlsSucceeds) {
    test::TestPartitions remote(test::tlsRemoteMySqlServer());
    Arrange(tls);
    const QString remoteDb = remote.CreateDatabase();
    const test::TestPartition sub7 = remote.AddPartition(7, remoteDb);
    remote.AddCharacter(sub7, 70000000001, QStringLiteral("carol"), QStringLiteral("张三"));
    frontEnd.subFolders << sub7.folder;
    frontEnd.migrateSubs = true;
    db::TTlsSettings settings;
    settings.caFile = test::tlsCertFile(QStringLiteral("ca.pem"));

    ASSERT_EQ(Run(settings, TRunKind::Merge).outcome, TRunOutcome::Success)
        << Shown(frontEnd).toStdString();

    const QStringList lines = TlsLines(frontEnd);
    ASSERT_EQ(lines.size(), 3) << Shown(frontEnd).toStdString();
    EXPECT_TRUE(lines[2].startsWith(
        QStringLiteral("数据库连接 %1: TLS TLS_")
            .arg(Address(QStringLiteral("127.0.0.1"), test::tlsRemoteMySqlServer()))))
        << lines[2].toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral(": TLS TLS_")).size(), 3);
    EXPECT_EQ(tls.Value(database_, QStringLiteral("SELECT COUNT(*) FROM players_5")), "3");
    ExpectNoSecrets(frontEnd, password);
}

}  // namespace
}  // namespace olvek::merge
