#pragma once

#include "merge/RenameLog.h"

#include <QByteArray>
#include <QList>

namespace olvek::merge {

// Rename-log rows as a CSV document for the operators' spreadsheets: UTF-8
// with a byte-order mark, CR LF line ends, the header
// "srcServerId,targetServerId,type,src,target,isUUID", and fields quoted as
// RFC 4180 says (a field holding a quote, comma, CR or LF goes between
// quotes, its quotes doubled). Names are written exactly as stored.
QByteArray RenamesCsv(const QList<TRenameRecord>& renames);

}  // namespace olvek::merge
