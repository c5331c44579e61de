#pragma once

#include "merge/sql/MergeDatabase.h"
#include "merge/sql/Quoting.h"

#include <QList>
#include <QString>

namespace olvek::merge {

// The rename log's table in the main partition's database.
inline const QString kMergeRenameTable = QStringLiteral("merge_rename");

// Kinds of name a merge changes, as stored in merge_rename.type.
enum class TRenameType { Account = 1, ChrName = 2, GuildName = 3 };

// Renames gathered in memory are sent as multi-row statements; the buffers
// reserve room for this many characters up front.
inline constexpr int kStatementBufferSize = 1 << 20;
inline constexpr int kBatchSize = 10000;

// One rename-log row.
struct TRenameRecord {
    int srcServerId = 0;
    int targetServerId = 0;
    QString src;
    QString target;
    TRenameType type = TRenameType::Account;
    bool isUUID = false;
};

// Rename-log rows of one batch, sent as one INSERT. Each row added is also
// appended to `record`, when given.
class TRenameRows {
public:
    explicit TRenameRows(QList<TRenameRecord>* record = nullptr);
    void Add(int srcServerId, int targetServerId, const QString& src, const QString& target,
             TRenameType type, bool isUUID);
    int Count() const { return static_cast<int>(ends_.size()); }
    // "(…),(…)," with each row's end, past its comma.
    const QString& Text() const { return text_; }
    const QList<qsizetype>& RowEnds() const { return ends_; }
    void Clear();

private:
    QString text_;
    QList<qsizetype> ends_;
    QList<TRenameRecord>* record_;
};

// Send a non-empty batch into `table` and empty it; an empty batch sends
// nothing. A batch larger than one transaction of the server may write goes
// as several statements, each within the bound.
void FlushRenameRows(TRenameRows& rows, TMergeDatabase& db, const QString& table);

// Batch rules. Account loops count from 1 and send when the counter reaches a
// multiple of 10,000: first 9,999 entries, then 10,000 each. Name loops send
// after index i > 0 with i a multiple of 10,000: first 10,001, then 10,000.
inline bool AccountBatchDue(int entriesAdded) {
    return (entriesAdded + 1) % kBatchSize == 0;
}
inline bool NameBatchDue(int entriesAdded) {
    return entriesAdded > 1 && (entriesAdded - 1) % kBatchSize == 0;
}

// The rename-log table script with one %s for the table name.
QString LoadMergeRenameScript();

}  // namespace olvek::merge
