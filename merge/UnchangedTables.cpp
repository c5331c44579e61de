/*
 * Guards a run against changes its copies could miss. Note records each table's UPDATE_TIME text
 * before copying, and Changed reads the times again and names the first table whose text differs.
 * Note refuses to record while a table's time is the current second, or while another connection's
 * open transaction started in a noted second. It retries every 100 ms and gives up after 300
 * waits. Both read through ChangeTimes, whose results line up index by index with the tables
 * passed in.
 */
#include "merge/UnchangedTables.h"

#include "merge/RenameLog.h"
#include "merge/ServerNames.h"

#include <QSet>
#include <QThread>

#include <stdexcept>

namespace olvek::merge {

namespace {

// Marks a table with no UPDATE_TIME; it never equals a formatted time, so a first change after
// noting still shows.
const QString kNever = QStringLiteral("-");
constexpr int kWaitMs = 100;
// How long an open transaction may keep the run from noting (in waits).
constexpr int kMaxWaits = 300;

// The start times of the transactions open on the server, but the
// connection's own.
QSet<QString> OpenTransactionStarts(TMergeDatabase& db) {
    // Formatted the same way ChangeTimes formats UPDATE_TIME, so the two texts can be matched
    // directly.
    const QStringList starts =
        db.SelectTexts(QStringLiteral("SELECT DATE_FORMAT(trx_started, '%Y-%m-%d %H:%i:%s') AS s "
                                      "FROM information_schema.INNODB_TRX WHERE "
                                      "trx_mysql_thread_id <> CONNECTION_ID()"),
                       QStringLiteral("s"));
    return QSet<QString>(starts.begin(), starts.end());
}

QString Readable(const QString& table) {
    return TableNameParts(table).join(QLatin1Char('.'));
}

}  // namespace

QStringList TUnchangedTables::ChangeTimes(TMergeDatabase& db, const QStringList& tables,
                                          QString* recent) {
    QStringList times;
    for (const QString& table : tables) {
        const QStringList parts = TableNameParts(table);
        // An unqualified name is looked up in the connection's current database.
        const QString schema =
            parts.size() > 1 ? QuoteName(parts.front()) : QStringLiteral("DATABASE()");
        QString changed = kNever;
        db.ForEachRow(
            QStringLiteral("SELECT DATE_FORMAT(UPDATE_TIME, '%Y-%m-%d %H:%i:%s') AS u, "
                           "UPDATE_TIME >= SYSDATE() AS r FROM information_schema.TABLES "
                           "WHERE TABLE_SCHEMA = %1 AND TABLE_NAME = %2")
                .arg(schema, QuoteName(parts.back())),
            {QStringLiteral("u"), QStringLiteral("r")}, [&](const QStringList& row) {
                if (!row[0].isNull()) {
                    changed = row[0];
                }
                // r is 1 when UPDATE_TIME is not before SYSDATE(), that is, within the current
                // second; only the first such table is kept.
                if (recent != nullptr && recent->isEmpty() && row[1] == QLatin1String("1")) {
                    *recent = table;
                }
            });
        times << changed;
    }
    return times;
}

void TUnchangedTables::Note(TMergeDatabase& db, const QStringList& tables) {
    for (int wait = 0;; ++wait) {
        QString busy;  // a table that would hide a later change
        const QStringList times = ChangeTimes(db, tables, &busy);
        const QSet<QString> open = OpenTransactionStarts(db);
        for (qsizetype i = 0; i < tables.size() && busy.isEmpty(); ++i) {
            if (open.contains(times[i])) {
                busy = tables[i];
            }
        }
        if (busy.isEmpty()) {
            for (qsizetype i = 0; i < tables.size(); ++i) {
                noted_.append({tables[i], times[i]});
            }
            return;
        }
        // After 300 waits of 100 ms, at least 30 seconds, the run gives up.
        if (wait == kMaxWaits) {
            throw std::runtime_error(
                QStringLiteral("数据表 %1 仍在被其他连接修改,无法确认其在合并期间未被修改")
                    .arg(Readable(busy))
                    .toStdString());
        }
        QThread::msleep(kWaitMs);
    }
}

QString TUnchangedTables::Changed(TMergeDatabase& db) const {
    QStringList tables;
    for (const TNoted& noted : noted_) {
        tables << noted.table;
    }
    const QStringList times = ChangeTimes(db, tables, nullptr);
    for (qsizetype i = 0; i < noted_.size(); ++i) {
        // Texts compare exactly, so any difference, including one to or from "-", counts as a
        // change.
        if (times[i] != noted_[i].changed) {
            return QStringLiteral("数据表 %1 在合并期间被修改").arg(Readable(noted_[i].table));
        }
    }
    return QString();
}

}  // namespace olvek::merge
