#pragma once

#include "merge/record/RenameLog.h"

#include <QByteArray>
#include <QList>
#include <QSaveFile>
#include <QString>

namespace olvek::merge {

// Rename-log rows as a CSV document for the operators' spreadsheets: UTF-8
// with a byte-order mark, CR LF line ends, the header
// "srcServerId,targetServerId,type,src,target,isUUID", and fields quoted as
// RFC 4180 says (a field holding a quote, comma, CR or LF goes between
// quotes, its quotes doubled). Names are written exactly as stored.
QByteArray RenamesCsv(const QList<TRenameRecord>& renames);

// Writes `renames` as RenamesCsv gives them into `file` (opening it unless
// it is open already, which lets a caller find a file it cannot write before
// it runs a merge) and commits it. Returns why it could not, or empty.
QString SaveRenamesCsv(QSaveFile& file, const QList<TRenameRecord>& renames);

}  // namespace olvek::merge
