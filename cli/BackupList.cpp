#include "cli/BackupList.h"

#include "cli/CliFrontEnd.h"

#include <cstdio>

namespace olvek::cli {

namespace {

const QString kNone = QStringLiteral("-");

QString Names(const QStringList& names) {
    return names.isEmpty() ? kNone : names.join(QLatin1Char(','));
}

QString Count(qint64 rows) {
    return rows < 0 ? kNone : QString::number(rows);
}

}  // namespace

QString BackupLine(const merge::TBackup& backup) {
    return QStringList{backup.suffix,
                       QStringLiteral("tables=") + Names(backup.tables),
                       QStringLiteral("missing=") + Names(backup.missing),
                       QStringLiteral("characters=") + Count(backup.characters),
                       QStringLiteral("guilds=") + Count(backup.guilds),
                       QStringLiteral("mergedServers=") + backup.mergedServers.value_or(kNone)}
        .join(QLatin1Char(' '));
}

int ListBackups(const QString& mainFolder) {
    try {
        for (const merge::TBackup& backup : merge::ListBackups(mainFolder)) {
            WriteLine(stdout, BackupLine(backup));
        }
        return 0;
    } catch (const std::exception& error) {
        WriteLine(stderr, QStringLiteral("错误: ") + QString::fromUtf8(error.what()));
        return 1;
    }
}

}  // namespace olvek::cli
