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
// larger than max_binlog_cache_size fails on a server that writes a binary
// log (error 1197), one larger than wsrep_max_ws_size or wsrep_max_ws_rows
// fails on a Galera node, and any large one holds back every replica for as
// long as it takes to apply it. The bound is half of each limit, as the
// binary log's events and a writeset carry more than the rows' values, and
// at most 32 MB where the server sets none.
TTransactionBound ReadTransactionBound(TMergeDatabase& db);

}  // namespace olvek::merge
