#pragma once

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

// The gates every run passes first, with their log lines: the parameter
// check, a test connection to the database of each of `folders` (kept open by
// `guard` until the run ends), the server locks on their databases and the
// look for other sessions on them. A refusal is shown in an error box. False
// when any of them stops the run.
bool PassFirstGates(TMergeFrontEnd& frontEnd, const std::function<QString()>& checkParameters,
                    const QStringList& folders, TRunGuard& guard);

}  // namespace olvek::merge
