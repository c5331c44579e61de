#include "merge/sql/TransactionBound.h"

#include "merge/sql/MergeDatabase.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace olvek::merge {

namespace {

// The bound where the server has no smaller one: a chunk of tens of MB costs
// little beside its rows' writes, and keeps the undo log and a replica's
// delay small.
constexpr qint64 kDefaultBytes = 32 << 20;

// Half of the limit `name` in `values`, at least 1; 0 when the server has
// none (a missing variable, or 0 for "no limit"). Limits are unsigned and may
// exceed qint64.
qint64 HalfOf(const QHash<QString, QString>& values, const char* name) {
    const quint64 limit = values.value(QLatin1String(name)).toULongLong();
    if (limit == 0) {
        return 0;
    }
    return static_cast<qint64>(
        std::clamp<quint64>(limit / 2, 1, std::numeric_limits<qint64>::max()));
}

}  // namespace

TTransactionBound ReadTransactionBound(TMergeDatabase& db) {
    // A server without Galera support has no wsrep_* variables: those
    // missing simply do not come back.
    QHash<QString, QString> values;
    db.ForEachRow(QStringLiteral("SHOW VARIABLES WHERE Variable_name IN "
                                 "('max_binlog_cache_size', 'max_binlog_stmt_cache_size', "
                                 "'wsrep_on', 'wsrep_max_ws_size', 'wsrep_max_ws_rows')"),
                  {QStringLiteral("Variable_name"), QStringLiteral("Value")},
                  [&values](const QStringList& row) { values.insert(row[0].toLower(), row[1]); });
    const bool galera = values.value(QStringLiteral("wsrep_on"))
                            .compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
    TTransactionBound bound{kDefaultBytes, 0};
    for (const qint64 half :
         {HalfOf(values, "max_binlog_cache_size"), HalfOf(values, "max_binlog_stmt_cache_size"),
          galera ? HalfOf(values, "wsrep_max_ws_size") : 0}) {
        if (half > 0) {
            bound.bytes = std::min(bound.bytes, half);
        }
    }
    if (galera) {
        bound.rows = HalfOf(values, "wsrep_max_ws_rows");
    }
    return bound;
}

qint64 LiteralChars(const TTransactionBound& bound) {
    return std::max<qint64>(bound.bytes / 4, 1);
}

}  // namespace olvek::merge
