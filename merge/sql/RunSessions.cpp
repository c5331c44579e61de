/*
 * Marks a run's sessions with named user locks built from a random per-run token and a counter. It
 * then asks a server which of those names are held, and by which session, to find the run's own
 * sessions, a session's number, or whether two connections share a server.
 */
#include "merge/sql/RunSessions.h"

#include "merge/sql/Quoting.h"

#include <QUuid>

#include <stdexcept>

namespace olvek::merge {

namespace {

std::atomic<TRunSessions*> current{nullptr};

}  // namespace

TRunSessions::TRunSessions() : token_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

QString TRunSessions::LockName(int mark) const {
    return QStringLiteral("olvek-merge-session:%1:%2").arg(token_, QString::number(mark));
}

int TRunSessions::Mark(TMergeDatabase& db) {
    // marks_ is atomic, so sessions marked on several threads each get their own number. The
    // number is used up even when the GET_LOCK below fails.
    const int mark = marks_++;
    const QString taken = db.SelectFirstText(
        QStringLiteral("SELECT GET_LOCK(%1, 0) AS l").arg(QuoteName(LockName(mark))),
        QStringLiteral("l"));
    // GET_LOCK with a zero timeout gives 1 only when the lock is taken at once; 0 or NULL raises.
    if (taken != QLatin1String("1")) {
        throw std::runtime_error(
            QStringLiteral("无法标记合区的数据库连接 %1").arg(LockName(mark)).toStdString());
    }
    return mark;
}

int TRunSessions::MarkOf(TMergeDatabase& db) const {
    const int marks = marks_;
    // Reads the counter once and searches from the newest mark down. IS_USED_LOCK(...) =
    // CONNECTION_ID() gives 1 only on the session that holds that name.
    for (int mark = marks - 1; mark >= 0; --mark) {
        const QString own =
            db.SelectFirstText(QStringLiteral("SELECT IS_USED_LOCK(%1) = CONNECTION_ID() AS o")
                                   .arg(QuoteName(LockName(mark))),
                               QStringLiteral("o"));
        if (own == QLatin1String("1")) {
            return mark;
        }
    }
    throw std::logic_error("a session of the run without its mark");
}

QStringList TRunSessions::OwnSessionIds(TMergeDatabase& db) const {
    QStringList holders;
    const int marks = marks_;
    for (int mark = 0; mark < marks; ++mark) {
        holders << QStringLiteral("IS_USED_LOCK(%1)").arg(QuoteName(LockName(mark)));
    }
    if (holders.isEmpty()) {
        return {};
    }
    QStringList ids;
    // One row per session holding a mark; NULL for marks held elsewhere.
    db.ForEachRow(QStringLiteral("SELECT id FROM (SELECT %1 AS id) s WHERE id IS NOT NULL")
                      .arg(holders.join(QStringLiteral(" AS id UNION ALL SELECT "))),
                  {QStringLiteral("id")}, [&](const QStringList& row) { ids << row[0]; });
    return ids;
}

int TRunSessions::SessionOnSameServer(TMergeDatabase& db, const QList<int>& marks) const {
    for (const int mark : marks) {
        const QString holder = db.SelectFirstText(
            QStringLiteral("SELECT IS_USED_LOCK(%1) AS h").arg(QuoteName(LockName(mark))),
            QStringLiteral("h"));
        // An empty result means no session on this server holds that name, so that mark's session
        // is on another server.
        if (!holder.isEmpty()) {
            return mark;
        }
    }
    return -1;
}

TRunSessions* TRunSessions::Current() {
    return current;
}

void TRunSessions::SetCurrent(TRunSessions* sessions) {
    current = sessions;
}

}  // namespace olvek::merge
