#pragma once

#include "merge/record/RenameLog.h"

#include <QList>
#include <QMap>
#include <QStringList>

namespace olvek::merge {

// What a run that passed its gates did: what each sub-partition merged brought and the main
// partition's characters and guilds before and after. The report lines and the window's results
// both show it.
struct TMergeSummary {
    struct TSub {
        int serverId = 0;
        qint64 copied = 0;                 // characters
        qint64 leftOut = 0;                // characters the delete options named
        QMap<TRenameType, int> renames{};  // kinds without renames are missing
        int uuids = 0;                     // new names that are UUID names
    };
    QList<TSub> subs;
    int mainServerId = 0;
    qint64 charactersBefore = 0;
    qint64 charactersAfter = 0;
    qint64 guildsBefore = 0;
    qint64 guildsAfter = 0;
};

// The short report that ends the run log of every run that passed its
// gates: one line per sub-partition merged (characters copied and left out
// by the delete options, renames by kind, UUID names) and one line for the
// main partition's characters and guilds before and after.
QStringList MergeReport(const TMergeSummary& summary);

}  // namespace olvek::merge
