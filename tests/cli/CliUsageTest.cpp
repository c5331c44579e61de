// The command line itself: bad usage, help, version and password encoding.
#include "config/uEDCode.h"
#include "tests/cli/CliProcess.h"

#include <gtest/gtest.h>

namespace olvek::cli::test {
namespace {

// Each case is a command line that must be refused. The run exits with 64 and writes nothing to
// standard output. Standard error starts with the case's problem line, followed by the usage text.
// The cases cover a missing or unknown option, a missing value, a malformed value, options that
// exclude each other, options that need a partner, and merge-only options given to --list-backups
// or --restore.
TEST(CliUsage, BadUsageExits64WithTheProblemAndTheUsageText) {
    // One message shared by the five cases that pair a merge-only option with --restore or
    // --list-backups.
    const QString kMergeOnly = QStringLiteral(
        "--sub, the --delete options, --dry-run, --renames-csv and --migrate-subs are for a "
        "merge.");
    const struct {
        QStringList arguments;
        QString problem;
    } cases[] = {
        {{}, "--main is required."},
        {{"--main"}, "Missing value after '--main'."},
        {{"--bogus"}, "Unknown option 'bogus'."},
        {{"--main", "/m", "stray"}, "Unexpected argument: stray"},
        {{"--main", "/m", "--delete-below", "x"}, "--delete-below takes LEVEL[,RELEVEL]."},
        {{"--main", "/m", "--delete-below", "40,1,2"}, "--delete-below takes LEVEL[,RELEVEL]."},
        {{"--main", "/m", "--delete-below", "40,"}, "--delete-below takes LEVEL[,RELEVEL]."},
        {{"--main", "/m", "--delete-idle", "soon"}, "--delete-idle takes a number of days."},
        {{"--list-backups"}, "--main is required."},
        {{"--main", "/m", "--restore"}, "Missing value after '--restore'."},
        {{"--main", "/m", "--list-backups", "--restore", "2026_12_13"},
         "--list-backups and --restore exclude each other."},
        {{"--main", "/m", "--restore", "2026_12_13", "--sub", "/s"}, kMergeOnly},
        {{"--main", "/m", "--list-backups", "--delete-flagged"}, kMergeOnly},
        {{"--main", "/m", "--restore", "2026_12_13", "--dry-run"}, kMergeOnly},
        {{"--main", "/m", "--list-backups", "--renames-csv", "/tmp/r.csv"}, kMergeOnly},
        {{"--main", "/m", "--restore", "2026_12_13", "--migrate-subs"}, kMergeOnly},
        {{"--main", "/m", "--cluster-nodes", "db1:3306,db2"},
         "--cluster-nodes takes HOST:PORT addresses: db2"},
        {{"--main", "/m", "--cluster-nodes", "db1:3306", "--cluster-nodes", "AUTO"},
         "--cluster-nodes takes HOST:PORT addresses: AUTO"},
        {{"--main", "/m", "--list-backups", "--cluster-nodes", "db1:3306"},
         "--cluster-nodes is for a merge or restore."},
        {{"--main", "/m", "--tls-mode", "strict"}, "--tls-mode takes prefer, require or verify."},
        {{"--main", "/m", "--tls-cert", "/c.pem"}, "--tls-cert and --tls-key go together."},
        {{"--main", "/m", "--list-backups", "--tls-key", "/c.key"},
         "--tls-cert and --tls-key go together."},
        {{"--main", "/m", "--tls-ca", "/ca.pem", "--tls-mode", "require"},
         "--tls-ca verifies the server: --tls-mode must be verify."},
        // Opened before the run, so no merge runs for a CSV it cannot write.
        {{"--main", "/m", "--renames-csv", "/"}, "--renames-csv: Filename refers to a directory"},
    };
    for (const auto& c : cases) {
        // All cases share one loop, so each failure is labelled with its arguments joined by
        // spaces.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliResult result = RunCli(c.arguments);
        EXPECT_EQ(result.exitCode, 64);
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        // Matching the problem plus a newline makes it the whole first line, so a longer message
        // that only begins with the same words fails.
        EXPECT_TRUE(result.err.startsWith(c.problem + '\n')) << result.err.toStdString();
        // These two checks show that the usage text follows the problem on standard error.
        EXPECT_TRUE(result.err.contains("Usage: ")) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains("--main <DIR>")) << result.err.toStdString();
    }
}

// With --help, every listed option must appear on standard output together with its argument form,
// and the run must exit with 0.
TEST(CliUsage, HelpAndVersionGoToStandardOutput) {
    const CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option :
         {"--main <DIR>", "--sub <DIR>", "--delete-below <LEVEL[,RELEVEL]>", "--delete-idle <DAYS>",
          "--delete-flagged", "--dry-run", "--renames-csv <FILE>", "--encode-password",
          "--list-backups", "--restore <SUFFIX>", "--log-dir <DIR>",
          "--cluster-nodes <HOST:PORT[,HOST:PORT...]>", "--tls-ca <FILE>", "--tls-cert <FILE>",
          "--tls-key <FILE>", "--tls-mode <MODE>"}) {
        EXPECT_TRUE(help.out.contains(option)) << option;
    }

    const CliResult version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // OLVEK_VERSION is joined to the literal by adjacent string concatenation. The expected output
    // is therefore exactly the program name, a space, the version and one newline.
    EXPECT_EQ(version.out, QStringLiteral("olvek-merge-cli " OLVEK_VERSION "\n"));
}

// The password is piped to standard input three ways: ending in "\n", ending in "\r\n", and with
// no ending. Each form must decode to the password without its line ending. The password mixes a
// space, non-ASCII characters, both quotes and a backslash.
TEST(CliUsage, EncodedPasswordDecodesToTheLineRead) {
    const QString password = QStringLiteral("s3cret 密码'\"\\");
    for (const QByteArray& ending : {QByteArray("\n"), QByteArray("\r\n"), QByteArray()}) {
        const CliResult result = RunCli({"--encode-password"}, password.toUtf8() + ending);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(result.err.isEmpty());
        // Asserting here stops this round before trimming when the final newline is missing.
        ASSERT_TRUE(result.out.endsWith('\n'));
        // Trimming drops the newline, and toLatin1 turns the printed line back into the bytes that
        // DecodeDBPassword takes.
        const QByteArray stored = result.out.trimmed().toLatin1();
        EXPECT_EQ(config::DecodeDBPassword(stored), password);
    }
    // A fresh nonce each time: the same password has many stored forms.
    EXPECT_NE(RunCli({"--encode-password"}, "same\n").out,
              RunCli({"--encode-password"}, "same\n").out);
}

}  // namespace
}  // namespace olvek::cli::test
