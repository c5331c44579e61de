/*
 * Runs a MariaDB server for tests through the repository's mariadb.sh script, keeping its files in
 * dir_. The constructor starts it and the destructor stops it. Kill ends the server with SIGKILL
 * using its pid file, and Restart starts it again. Each start reads the connection details the
 * script writes into server_, and later starts pass the saved port back to the script.
 */
#include "tests/merge/OwnServer.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/types.h>
#include <csignal>

namespace olvek::test {

namespace {

// Running and not a zombie (a killed server's parent may be slow to reap it).
bool Alive(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The third space-separated field of /proc/<pid>/stat is the process state; an unreadable file
    // counts as not alive.
    return stat.open(QIODevice::ReadOnly) && stat.readAll().split(' ').value(2) != "Z";
}

}  // namespace

TOwnServer::TOwnServer() {
    Run(QStringLiteral("start"));
}

TOwnServer::~TOwnServer() {
    Run(QStringLiteral("stop"));
}

void TOwnServer::Kill() {
    QFile pidFile(dir_.filePath(QStringLiteral("mariadbd.pid")));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pidFile.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    // Polls up to 300 times at 10 ms, so about three seconds, before the final assertion.
    for (int i = 0; i < 300 && Alive(pid); ++i) {
        QThread::msleep(10);
    }
    ASSERT_FALSE(Alive(pid));
}

void TOwnServer::Restart() {
    Run(QStringLiteral("start"));
}

void TOwnServer::Run(const QString& action) {
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Port 0 means no start has been read yet, so the first start leaves the port to the script; a
    // restart asks for the port already in server_.
    if (server_.port != 0) {
        environment.insert(QStringLiteral("OLVEK_MARIADB_PORT"), QString::number(server_.port));
    }
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QStringLiteral(OLVEK_SOURCE_DIR "/scripts/mariadb.sh"), {action, dir_.path()});
    ASSERT_TRUE(script.waitForFinished(120000));
    ASSERT_EQ(script.exitCode(), 0) << action.toStdString();
    // Only a start produces the env file read below.
    if (action != QLatin1String("start")) {
        return;
    }
    QFile env(dir_.filePath(QStringLiteral("env")));
    ASSERT_TRUE(env.open(QIODevice::ReadOnly));
    for (const QByteArray& line : env.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        // The name is the text before the first '=', and the value is everything after it, so a
        // value keeps any '=' it contains; unknown names are ignored.
        const QString name = text.section(QLatin1Char('='), 0, 0);
        const QString value = text.section(QLatin1Char('='), 1);
        if (name == QLatin1String("OLVEK_TEST_MYSQL_HOST")) {
            server_.host = value;
        } else if (name == QLatin1String("OLVEK_TEST_MYSQL_PORT")) {
            server_.port = value.toInt();
        } else if (name == QLatin1String("OLVEK_TEST_MYSQL_USER")) {
            server_.user = value;
        } else if (name == QLatin1String("OLVEK_TEST_MYSQL_PASSWORD")) {
            server_.password = value;
        }
    }
}

}  // namespace olvek::test
