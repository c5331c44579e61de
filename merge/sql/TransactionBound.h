#pragma once

#include <QtGlobal>

namespace olvek::merge {

class TMergeDatabase;

// What one transaction of a run may write at most: a copy or change of many
// rows goes in chunks within it (see InsertInChunks).
struct TTransactionBound {
    qint64 bytes = 0;  // of the rows' values
    qint64 rows = 0;   // 0: any number
};

// The bound on the server of `db`, read from its variables. A transaction
// larger than max_binlog_cache_size (max_binlog_stmt_cache_size for tables
// without transactions) fails on a server that writes a binary log (error
// 1197), one larger than wsrep_max_ws_size or wsrep_max_ws_rows fails on a
// Galera node, and any large one holds every replica back for as long as it
// takes to apply it. The bound is half of each limit the server has, as the
// binary log's events and a writeset carry more than the rows' values, and
// never more than 32 MB. Being below the binary log's limits does no harm
// where the server writes none.
TTransactionBound ReadTransactionBound(TMergeDatabase& db);

// The characters a statement of literal rows (INSERT … VALUES) may have to
// write within `bound`. A value takes at most four bytes in a row for each
// character of its literal: a text's character three in UTF-8, a number of
// one digit and its comma eight, hexadecimal digits half a byte each.
qint64 LiteralChars(const TTransactionBound& bound);

}  // namespace olvek::merge
