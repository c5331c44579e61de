#pragma once

#include "merge/MergeLedger.h"

#include <QStringList>

namespace olvek::merge {

// The short report that ends the run log of every run that reached the
// partition loop: one line per sub-partition merged (characters copied and
// left out by the delete options, renames by kind, UUID names) and one line
// for the main partition's characters and guilds before and after. A run
// that changed nothing reports the main partition as it stays.
QStringList MergeReport(const TMergeLedger& ledger, int mainServerId, bool mainChanged);

}  // namespace olvek::merge
