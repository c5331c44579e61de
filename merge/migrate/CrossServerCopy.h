#pragma once

#include "db/uDBEngine.h"
#include "merge/MergeDatabase.h"

#include <QString>

#include <functional>

namespace olvek::merge {

// Copies the rows of `source` (a qualified table on the server of `from`)
// that meet `condition` (empty: all) into `target` (a qualified table of the
// same columns on the server of `to`), and returns how many it copied.
//
// Every value arrives as stored: the source sends each column's bytes, which
// go back as hexadecimal literals, texts with their column's character set
// as introducer, so no conversion touches them. Rows are read a page at a
// time in primary-key order over the one connection, so memory stays bounded
// by a page, not by the table; a caller that wants one consistent state of
// the source reads inside a transaction. `progress` is told the rows copied so
// far after each page.
qint64 CopyAcross(db::TDBManager& from, TMergeDatabase& to, const QString& source,
                  const QString& target, const QString& condition,
                  const std::function<void(qint64 rows)>& progress);

}  // namespace olvek::merge
