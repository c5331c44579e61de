#pragma once

#include "db/TlsSettings.h"
#include "merge/names/CharacterFilter.h"

#include <QString>
#include <QStringList>

namespace olvek::merge {

// What a front end asks of a run, taken when the run starts: the run works
// on this value, so the front end may change meanwhile.
struct TRunRequest {
    QString mainFolder;      // the main partition's folder, as typed or chosen
    QStringList subFolders;  // the sub-partitions' folders in list order
    TDeleteOptions deleteOptions;
    // Whether sub-partitions on another database server are migrated onto
    // the main partition's server and merged (else they are refused).
    bool migrateSubs = false;
    QString logFolder;  // the folder the run's log file goes in
    // The "host:port" addresses the operator named for the nodes of a
    // Galera cluster, tried for the nodes the run finds no other way.
    QStringList clusterNodes;
    db::TTlsSettings tls;  // of every connection the run makes
};

}  // namespace olvek::merge
