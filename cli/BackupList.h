#pragma once

#include "merge/restore/BackupList.h"

#include <QString>

namespace olvek::cli {

// One backup as --list-backups prints it: the suffix, then fields
// "name=value" apart by one blank, "-" standing for none:
// 2026_12_13 tables=players_5,guilds_5,merge_rename,servers missing=- characters=4 guilds=2
// mergedServers=5,
QString BackupLine(const merge::TBackup& backup);

// Prints a line for each backup of the main partition in `mainFolder` to
// standard output; returns the exit status (1, after the error on standard
// error, when the main partition cannot be read), connecting with `tls`.
int ListBackups(const QString& mainFolder, const db::TTlsSettings& tls);

}  // namespace olvek::cli
