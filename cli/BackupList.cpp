/*
 * Turns each backup of the main partition into one labelled text line and prints the lines to
 * standard output. A failed listing becomes one error line on standard error and exit status 1.
 */
#include "cli/BackupList.h"

#include "cli/CliFrontEnd.h"
#include "merge/sql/ErrorText.h"

#include <cstdio>

namespace olvek::cli {

QString BackupLine(const merge::TBackup& backup) {
    // Each fact is paired by index with the label of the same position, so the first fact, the
    // suffix, prints with no label before it.
    static const QStringList kLabels{QString(),
                                     QStringLiteral("tables="),
                                     QStringLiteral("missing="),
                                     QStringLiteral("characters="),
                                     QStringLiteral("guilds="),
                                     QStringLiteral("mergedServers=")};
    const QStringList facts = merge::BackupFacts(backup, QStringLiteral(","));
    QStringList fields;
    for (qsizetype i = 0; i < facts.size(); ++i) {
        fields << kLabels[i] + facts[i];
    }
    return fields.join(QLatin1Char(' '));
}

int ListBackups(const QString& mainFolder, const db::TTlsSettings& tls) {
    try {
        for (const merge::TBackup& backup : merge::ListBackups(mainFolder, tls)) {
            WriteLine(stdout, BackupLine(backup));
        }
        return 0;
    } catch (const std::exception& error) {
        WriteLine(stderr, merge::kErrorCaption + QStringLiteral(": ") + merge::ErrorText(error));
        return 1;
    }
}

}  // namespace olvek::cli
