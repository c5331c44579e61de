#pragma once

#include "config/uSrvConfigure.h"
#include "merge/record/FrontEnd.h"
#include "merge/run/RunGuard.h"
#include "merge/run/RunRequest.h"
#include "merge/sql/Partition.h"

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

// The refusal when the login of `partition` (connected by `guard`) lacks
// one of `rights` on `database`, as trials on a scratch table of the run's
// own find (see MissingRights); empty otherwise.
QString CheckRights(TRunGuard& guard, const TPartition& partition, const QString& database,
                    const QStringList& rights);

// The gates every run passes first, with their log lines: the parameter
// check (`checkParameters`, which reads the run's `partitions`), a test
// connection to the database of each of them (kept open by `guard` until
// the run ends), the checks that need those connections (`checkConnected`:
// the servers, the logins' rights), the server locks on their databases and
// the look for other sessions on them. A refusal is shown in an error box.
// False when any of them stops the run.
bool PassFirstGates(TMergeFrontEnd& frontEnd, const std::function<QString()>& checkParameters,
                    const QList<TPartition>& partitions, TRunGuard& guard,
                    const std::function<QString()>& checkConnected);

// The merge's own gates, in the order a merge run passes them; the
// partitions are the run's, the main partition first.

// The folders are distinct and each holds a configuration naming a server
// id, not 0 and distinct from the others'. Reads each configuration once,
// into `partitions`. Returns the problem, or empty.
QString CheckParameters(const TRunRequest& request, QList<TPartition>& partitions);
// Once connected: each sub-partition on the main partition's server, or
// migrated, and no two partitions sharing tables. Returns the refusal or
// empty.
QString CheckServers(const QList<TPartition>& partitions, const TRunGuard& guard, bool migrateSubs);
// Once connected: the logins hold every right the run needs. Returns the
// refusal or empty.
QString CheckRunRights(const QList<TPartition>& partitions, TRunGuard& guard);
// The main partition has its server row, and names none of the
// sub-partitions as merged already; raises otherwise.
void CheckAlreadyMerged(const QList<TPartition>& partitions);
// When sub-partitions are migrated: their staging databases hold nothing
// else. Returns the refusal or empty.
QString CheckStagingDatabases(const QList<TPartition>& partitions, const TRunGuard& guard);
// The layout check: logs its lines, returns the refusal or empty.
QString CheckLayouts(const QList<TPartition>& partitions, const TRunGuard& guard,
                     const QString& mergeRenameScript);

// Whether `partition` lives on another server than the main partition
// `main`, as the servers tell themselves apart.
bool OnOtherServer(const TRunGuard& guard, const TPartition& main, const TPartition& partition);

}  // namespace olvek::merge
