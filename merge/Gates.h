#pragma once

#include "merge/FrontEnd.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace olvek::merge {

// The main partition's part of the parameter check: its configuration file
// exists and names a server id other than 0. Returns the problem, or an
// empty text.
QString CheckMainPartition(const QString& mainFolder);

// The first two gates of every run, with their log lines: the parameter
// check, whose problem is shown in an error box, then a test connection to
// the database of each of `folders`. False when either stops the run.
bool PassFirstGates(TMergeFrontEnd& frontEnd, const std::function<QString()>& checkParameters,
                    const QStringList& folders);

}  // namespace olvek::merge
