#pragma once

#include "config/uSrvConfigure.h"
#include "merge/FrontEnd.h"
#include "merge/RunGuard.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace olvek::merge {

// The main partition's part of the parameter check: its configuration file
// exists and names a server id other than 0. Returns the problem, or an
// empty text.
QString CheckMainPartition(const QString& mainFolder);

// A partition's configuration file, its settings and the server it was
// found on.
struct TPartitionOnServer {
    QString path;
    config::TCustomDBSrvConfigure config;
    TRunGuard::TServer server;
};

// Where the partitions of a merge live, the main partition first: each
// sub-partition on the main partition's server unless `migrateSubs`, and no
// two partitions sharing tables. Returns the refusal, or an empty text.
QString CheckPlacement(const QList<TPartitionOnServer>& partitions, bool migrateSubs);

// The rights a restore needs of the main partition's login on its database.
const QStringList& RestoreRights();

// The refusal when the login of the partition in `folder` (connected by
// `guard`) lacks one of `rights` on `database`; empty otherwise.
QString CheckRights(TRunGuard& guard, const QString& folder, const QString& database,
                    const QStringList& rights);

// The gates every run passes first, with their log lines: the parameter
// check, a test connection to the database of each of `folders` (kept open by
// `guard` until the run ends), the checks that need those connections
// (`checkConnected`: the servers, the logins' rights), the server locks on
// their databases and the look for other sessions on them. A refusal is shown
// in an error box. False when any of them stops the run.
bool PassFirstGates(TMergeFrontEnd& frontEnd, const std::function<QString()>& checkParameters,
                    const QStringList& folders, TRunGuard& guard,
                    const std::function<QString()>& checkConnected);

}  // namespace olvek::merge
