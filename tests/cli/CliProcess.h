#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <stdexcept>

namespace olvek::cli::test {

// What one run of olvek-merge-cli gave back.
struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
    QStringList outLines() const { return out.split('\n', Qt::SkipEmptyParts); }
    QStringList errLines() const { return err.split('\n', Qt::SkipEmptyParts); }
};

// The data folder (XDG_DATA_HOME) of every run, so that a run without
// --log-dir writes its log file here rather than into the user's home.
inline QString CliDataHome() {
    static const QTemporaryDir home;
    return home.path();
}

// Runs the real olvek-merge-cli (named by OLVEK_MERGE_CLI) to its end.
inline CliResult RunCli(const QStringList& arguments, const QByteArray& input = {}) {
    const char* program = std::getenv("OLVEK_MERGE_CLI");
    if (program == nullptr) {
        throw std::runtime_error("OLVEK_MERGE_CLI does not name the program under test");
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), CliDataHome());
    process.setProcessEnvironment(environment);
    process.start(QString::fromLocal8Bit(program), arguments);
    if (!process.waitForStarted()) {
        throw std::runtime_error("cannot start " + std::string(program));
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit) {
        throw std::runtime_error("olvek-merge-cli did not end normally");
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace olvek::cli::test
