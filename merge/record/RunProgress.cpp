#include "merge/record/RunProgress.h"

#include "merge/sql/Partition.h"
#include "merge/sql/Quoting.h"

#include <algorithm>
#include <utility>

namespace olvek::merge {

namespace {

// What a step costs per row it goes through, relative to a copy that reads
// and writes each row once; as timed on the merge benchmark.
constexpr double kCopyWithKeys = 2.0;  // the copy, then the keys built over it
constexpr double kNameRead = 0.5;      // a name column read from source and target, the renames
constexpr double kKeyBuild = 0.7;
constexpr double kCheck = 0.05;  // counted through a key

// The server's own count, kept as rows come and go and refreshed from its
// statistics: it needs no look at the rows, so no lock on the table holds it up.
qint64 TableRows(TMergeDatabase& db, const QString& database, const QString& table) {
    return db
        .SelectFirstText(QStringLiteral("SELECT TABLE_ROWS AS n FROM information_schema.TABLES "
                                        "WHERE TABLE_SCHEMA = %1 AND TABLE_NAME = %2")
                             .arg(QuoteName(database), QuoteName(table)),
                         QStringLiteral("n"))
        .toLongLong();  // no such table: none
}

// The weights of a run's steps, in the order they end.
QList<double> PlanSteps(const QList<TRowEstimate>& rows) {
    QList<double> steps;
    // Every step, even one without rows, takes a moment.
    const auto step = [&steps](double rowWork) { steps << rowWork + 1; };
    const TRowEstimate& main = rows.front();
    step(main.characters);  // copied to its work table
    step(main.guilds);      // and its server row and rename log
    // The rows each of the main partition's work tables holds so far.
    qint64 characters = main.characters;
    qint64 guilds = main.guilds;
    for (const TRowEstimate& sub : rows.mid(1)) {
        for (const auto& [own, target] :
             {std::pair{sub.characters, &characters}, std::pair{sub.guilds, &guilds}}) {
            step(kCopyWithKeys * own);
            step(kNameRead * (own + *target));  // then the renames, batch by batch
            step(own);                          // appended to the main work table
            *target += own;
        }
    }
    step(kKeyBuild * characters);
    step(kCheck * characters);
    return steps;
}

}  // namespace

QList<TRowEstimate> EstimateRows(TMergeDatabase& db, const QStringList& folders) {
    QList<TRowEstimate> estimates;
    for (const QString& folder : folders) {
        TRowEstimate rows;
        try {
            const TPartitionTables tables = PartitionTables(ReadPartitionConfig(folder));
            rows.characters = TableRows(db, tables.database, tables.players);
            rows.guilds = TableRows(db, tables.database, tables.guilds);
        } catch (const std::exception&) {
            rows = TRowEstimate();
        }
        estimates << rows;
    }
    return estimates;
}

TRunProgress::TRunProgress(TMergeFrontEnd& frontEnd, const QList<TRowEstimate>& rows)
    : frontEnd_(&frontEnd), steps_(rows.isEmpty() ? QList<double>() : PlanSteps(rows)) {
    for (const double weight : std::as_const(steps_)) {
        planned_ += weight;
    }
}

void TRunProgress::StepDone() {
    if (current_ < steps_.size()) {
        ended_ += steps_[current_++];
    }
    partShare_ = 0;
    Tell();
}

void TRunProgress::PartDone(qint64 count, qint64 of) {
    if (of > 0) {
        partShare_ = std::min(1.0, partShare_ + static_cast<double>(count) / of);
    }
    Tell();
}

void TRunProgress::Finish() {
    TellPercent(100);
}

void TRunProgress::Tell() {
    if (planned_ <= 0) {
        return;
    }
    const double underWay = current_ < steps_.size() ? partShare_ * steps_[current_] : 0;
    TellPercent(std::min(99, static_cast<int>(100 * (ended_ + underWay) / planned_)));
}

void TRunProgress::TellPercent(int percent) {
    if (frontEnd_ != nullptr && percent > told_) {
        told_ = percent;
        frontEnd_->Progress(percent);
    }
}

}  // namespace olvek::merge
