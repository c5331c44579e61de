// olvek-merge-cli: the merge run of the window's start button (or its dry
// run), and the listing and restoring of a merge's backups, for headless
// servers and scripts.
//
// Exit status: 0 success; 1 a check refused the run (nothing was changed);
// 2 the merge or restore failed; 64 bad usage.
#include "cli/BackupList.h"
#include "cli/CliFrontEnd.h"
#include "cli/TlsOptions.h"
#include "config/uEDCode.h"
#include "merge/record/LogFile.h"
#include "merge/record/RenamesCsv.h"
#include "merge/restore/RestoreRun.h"
#include "merge/run/MergeRun.h"
#include "merge/run/NodeAddress.h"
#include "merge/sql/Partition.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace {

// 64 is the usage-error status of the sysexits convention; every option problem below returns it
// through UsageError.
constexpr int kExitUsage = 64;

// Prints the problem, a blank line and the whole help text to standard error, so the caller sees
// both what was wrong and which options exist.
int UsageError(const QCommandLineParser& parser, const QString& problem) {
    std::fprintf(stderr, "%s\n\n%s", problem.toUtf8().constData(),
                 parser.helpText().toUtf8().constData());
    return kExitUsage;
}

// The return after the switch covers a value outside the three named outcomes and counts it as a
// failure.
int ExitStatus(olvek::merge::TRunOutcome outcome) {
    switch (outcome) {
        case olvek::merge::TRunOutcome::Success:
            return 0;
        case olvek::merge::TRunOutcome::Refused:
            return 1;
        case olvek::merge::TRunOutcome::Failed:
            return 2;
    }
    return 2;
}

// Gives a value only when QString::toInt accepts the whole text as an int, so empty text, "5x" or
// a number past int's range give none.
std::optional<int> ParseInt(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A trailing carriage return is dropped so a line piped with CR LF endings encodes the same as one
// ending in LF; only the first line of input is read.
int EncodePassword() {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    const QByteArray stored = olvek::config::EncodeDBPassword(QString::fromStdString(line));
    std::printf("%s\n", stored.constData());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The application object must exist before the parser reads QCoreApplication::arguments()
    // below.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("olvek-merge-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OLVEK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Merges the characters, guilds and account names of sub-partitions into the main "
        "partition; lists and restores the backups a merge keeps of the main partition.\n"
        "A merge or restore appends its log lines to a file yyyy-mm-dd_hh-nn-ss.log in the log "
        "folder and names the file on standard error.\n"
        "Exit status: 0 success, 1 refused by a check (nothing was changed), 2 merge or restore "
        "failed, 64 bad usage."));
    // The returned options are checked after parsing to print help or the version.
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption mainOption(QStringLiteral("main"),
                                        QStringLiteral("Folder of the main partition."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption subOption(QStringLiteral("sub"),
                                       QStringLiteral("Folder of a sub-partition (repeatable)."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption belowOption(
        QStringLiteral("delete-below"),
        QStringLiteral("Delete characters below LEVEL and below rebirth level RELEVEL "
                       "(default 0)."),
        QStringLiteral("LEVEL[,RELEVEL]"));
    const QCommandLineOption idleOption(
        QStringLiteral("delete-idle"),
        QStringLiteral("Delete characters not logged in for DAYS days."), QStringLiteral("DAYS"));
    const QCommandLineOption flaggedOption(QStringLiteral("delete-flagged"),
                                           QStringLiteral("Delete characters flagged as deleted."));
    const QCommandLineOption dryRunOption(
        QStringLiteral("dry-run"),
        QStringLiteral("Run the checks and the whole merge, then drop every table it made: "
                       "nothing is changed (a sub-partition work table left by an earlier "
                       "merge may be made anew). Exit 0 when the merge would succeed."));
    const QCommandLineOption csvOption(
        QStringLiteral("renames-csv"),
        QStringLiteral(
            "Write the renames the run added to merge_rename (a dry run: would "
            "add; a failed run: none) to FILE as CSV (UTF-8 with byte-order mark, "
            "CR LF). Written when the run reached the merge (a refused run writes none)."),
        QStringLiteral("FILE"));
    const QCommandLineOption encodeOption(
        QStringLiteral("encode-password"),
        QStringLiteral("Read a password line from standard input and print its stored form."));
    const QCommandLineOption listOption(
        QStringLiteral("list-backups"),
        QStringLiteral("Print the main partition's backups to standard output, one line each: "
                       "suffix, tables=, missing=, characters=, guilds=, mergedServers= "
                       "(\"-\" for none)."));
    const QCommandLineOption restoreOption(
        QStringLiteral("restore"),
        QStringLiteral("Make the main partition's backups of SUFFIX (as listed) its live tables "
                       "again; the live tables are kept as <table>_undo_<time>."),
        QStringLiteral("SUFFIX"));
    const QCommandLineOption migrateOption(
        QStringLiteral("migrate-subs"),
        QStringLiteral("Migrate sub-partitions on other database servers onto the main "
                       "partition's server, then merge them."));
    const QCommandLineOption logDirOption(QStringLiteral("log-dir"),
                                          QStringLiteral("Folder of the log files (default %1).")
                                              .arg(olvek::merge::DefaultLogFolder()),
                                          QStringLiteral("DIR"));
    const QCommandLineOption clusterNodesOption(
        QStringLiteral("cluster-nodes"),
        QStringLiteral("Addresses of the nodes of a Galera cluster (repeatable, or separated by "
                       "commas), for a merge or restore to reach the nodes it finds at no other "
                       "address: it tries each node's wsrep_node_incoming_address, then the "
                       "hosts of wsrep_cluster_address and wsrep_node_address at the partition's "
                       "port, then these."),
        QStringLiteral("HOST:PORT[,HOST:PORT...]"));
    // The TLS options are added separately by TTlsOptions; every option must be registered before
    // parse runs.
    parser.addOptions({mainOption, subOption, belowOption, idleOption, flaggedOption, dryRunOption,
                       csvOption, encodeOption, listOption, restoreOption, logDirOption,
                       migrateOption, clusterNodesOption});
    const olvek::cli::TTlsOptions tlsOptions;
    tlsOptions.AddTo(parser);

    // parse reports an error instead of exiting, so an unknown option or a missing value ends
    // through UsageError with status 64.
    if (!parser.parse(QCoreApplication::arguments())) {
        return UsageError(parser, parser.errorText());
    }
    // showHelp and showVersion print and exit the process, so nothing after them runs when either
    // is given.
    if (parser.isSet(helpOption)) {
        parser.showHelp(0);
    }
    if (parser.isSet(versionOption)) {
        parser.showVersion();
    }
    if (!parser.positionalArguments().isEmpty()) {
        return UsageError(
            parser, QStringLiteral("Unexpected argument: ") + parser.positionalArguments().front());
    }
    // Password encoding needs no partition and ignores every other option, so it is handled before
    // the checks that require --main.
    if (parser.isSet(encodeOption)) {
        return EncodePassword();
    }
    const bool listing = parser.isSet(listOption);
    const bool restoring = parser.isSet(restoreOption);
    if (listing && restoring) {
        return UsageError(parser,
                          QStringLiteral("--list-backups and --restore exclude each other."));
    }
    // Any of these marks a merge, which clashes with listing or restoring.
    const bool mergeOptions = parser.isSet(subOption) || parser.isSet(belowOption) ||
                              parser.isSet(idleOption) || parser.isSet(flaggedOption) ||
                              parser.isSet(dryRunOption) || parser.isSet(csvOption) ||
                              parser.isSet(migrateOption);
    if ((listing || restoring) && mergeOptions) {
        return UsageError(parser, QStringLiteral("--sub, the --delete options, --dry-run, "
                                                 "--renames-csv and --migrate-subs are for a "
                                                 "merge."));
    }
    if (!parser.isSet(mainOption)) {
        return UsageError(parser, QStringLiteral("--main is required."));
    }
    // The addresses found in every --cluster-nodes value are gathered into one list, and the run
    // is refused at the first one ParseNodeAddress rejects; this check comes before the listing
    // clash below, so a bad address is reported first.
    QStringList clusterNodes;
    for (const QString& value : parser.values(clusterNodesOption)) {
        clusterNodes << olvek::merge::SplitNodeAddresses(value);
    }
    for (const QString& address : clusterNodes) {
        if (!olvek::merge::ParseNodeAddress(address)) {
            return UsageError(
                parser, QStringLiteral("--cluster-nodes takes HOST:PORT addresses: ") + address);
        }
    }
    if (listing && parser.isSet(clusterNodesOption)) {
        return UsageError(parser, QStringLiteral("--cluster-nodes is for a merge or restore."));
    }
    // TLS is read only after all other option checks, and its problem is reported the same way.
    QString tlsProblem;
    const std::optional<olvek::db::TTlsSettings> tls = tlsOptions.Read(parser, tlsProblem);
    if (!tls) {
        return UsageError(parser, tlsProblem);
    }
    const QString mainFolder = olvek::merge::PartitionFolder(parser.value(mainOption));
    // A listing needs no log folder or front end; its status, 0 or 1, comes straight from
    // ListBackups.
    if (listing) {
        return olvek::cli::ListBackups(mainFolder, *tls);
    }
    const QString logFolder =
        parser.isSet(logDirOption) ? parser.value(logDirOption) : olvek::merge::DefaultLogFolder();
    olvek::merge::TRunRequest request;
    request.mainFolder = mainFolder;
    request.logFolder = logFolder;
    request.clusterNodes = clusterNodes;
    request.tls = *tls;
    olvek::cli::TCliFrontEnd frontEnd;
    // A restore uses the same request (main folder, log folder, cluster nodes, TLS) but no delete
    // options or sub-partitions, which were refused above.
    if (restoring) {
        return ExitStatus(
            olvek::merge::TRestoreRun(frontEnd, request, parser.value(restoreOption)).Run());
    }

    olvek::merge::TDeleteOptions& options = request.deleteOptions;
    // LEVEL alone leaves RELEVEL at 0; more than two fields, or a field that is not a number, is
    // refused. E.g. "80,2" gives 80 and 2, "80" gives 80 and 0, while "80," (second field empty)
    // and "80,2,1" are refused.
    if (parser.isSet(belowOption)) {
        const QStringList bounds = parser.value(belowOption).split(QLatin1Char(','));
        const std::optional<int> level = ParseInt(bounds.value(0));
        const std::optional<int> relevel =
            bounds.size() > 1 ? ParseInt(bounds[1]) : std::optional<int>(0);
        if (bounds.size() > 2 || !level || !relevel) {
            return UsageError(parser, QStringLiteral("--delete-below takes LEVEL[,RELEVEL]."));
        }
        options.delBelowLevel = true;
        options.level = *level;
        options.relevel = *relevel;
    }
    if (parser.isSet(idleOption)) {
        const std::optional<int> days = ParseInt(parser.value(idleOption));
        if (!days) {
            return UsageError(parser, QStringLiteral("--delete-idle takes a number of days."));
        }
        options.delIdle = true;
        options.loginDays = *days;
    }
    // This option takes no value: being given is all that counts.
    options.delFlagged = parser.isSet(flaggedOption);

    for (const QString& folder : parser.values(subOption)) {
        request.subFolders << olvek::merge::PartitionFolder(folder);
    }
    request.migrateSubs = parser.isSet(migrateOption);
    // The file is opened before the run, so a merge never runs for a CSV
    // that could not be written; it appears once the run got past the checks.
    QSaveFile csv(parser.value(csvOption));
    // Without --renames-csv the object with an empty name is never opened; QSaveFile keeps what it
    // writes in a temporary file until committed, so an unsaved CSV leaves any existing FILE
    // unchanged.
    if (parser.isSet(csvOption) && !csv.open(QIODevice::WriteOnly)) {
        return UsageError(parser, QStringLiteral("--renames-csv: ") + csv.errorString());
    }
    // The dry-run flag alone picks the run kind; the same request and front end serve both.
    const olvek::merge::TRunResult result =
        olvek::merge::TMergeRun(frontEnd, request,
                                parser.isSet(dryRunOption) ? olvek::merge::TRunKind::DryRun
                                                           : olvek::merge::TRunKind::Merge)
            .Run();
    // A refused run writes no CSV; a run that passed the checks writes one from result.renames
    // even when it then failed.
    if (parser.isSet(csvOption) && result.passedGates) {
        const QString problem = olvek::merge::SaveRenamesCsv(csv, result.renames);
        // A CSV write failure turns the exit status into 2 even after a successful merge; nothing
        // here undoes the merge.
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "--renames-csv: %s\n", problem.toUtf8().constData());
            return 2;
        }
    }
    // The CSV, if any, is already saved, so the status reports only the run's own outcome.
    return ExitStatus(result.outcome);
}
