#pragma once

#include "db/TlsSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace olvek::merge {

// One backup found in the main partition's database.
struct TBackup {
    QString suffix;
    QStringList tables;      // the swapped tables it has a backup of
    QStringList missing;     // the swapped tables it has none of
    qint64 characters = -1;  // rows of the characters' backup; -1 without one
    qint64 guilds = -1;      // rows of the guilds' backup; -1 without one
    // mergedServers of the main partition's row in the server rows' backup
    // (empty for NULL or no row); none without that backup.
    std::optional<QString> mergedServers;
};

// A backup's facts as texts, in the order of TBackup's members: table names
// joined by `listSeparator`, "-" for none.
QStringList BackupFacts(const TBackup& backup, const QString& listSeparator);

// The backups in the database of the main partition in `mainFolder`, oldest
// first, read over a connection with `tls`. Raises when its configuration is
// missing or its database cannot be read.
QList<TBackup> ListBackups(const QString& mainFolder, const db::TTlsSettings& tls = {});

}  // namespace olvek::merge
