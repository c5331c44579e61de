#include "merge/RenameLog.h"

#include "gamedb/SqlResource.h"

#include <QHash>
#include <QUuid>

#include <stdexcept>

namespace olvek::merge {

QString BackQuoted(const QString& name) {
    QString doubled = name;
    doubled.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + doubled + QLatin1Char('`');
}

namespace {

// Sends one CASE update of `column`, limited to the rows whose value is one
// of the batch's old names: the result is the same as visiting every row, at a
// fraction of the cost on large tables. The WHERE clause finds the rows by the
// column's collation (and its index); `caseOperand` decides which WHEN clause
// each of them takes. The update must change `rowsDue` rows: a row whose name
// no WHEN clause matched would keep a name the run reports as changed.
void FlushCase(TCaseClauses& clauses, TMergeDatabase& db, const QString& table,
               const QString& column, const QString& caseOperand, qint64 rowsDue) {
    if (clauses.Count() == 0) {
        return;
    }
    const qint64 changed = db.ExecSQL(
        QStringLiteral("UPDATE %1 SET %2 = CASE %3 ").arg(table, column, caseOperand) +
        clauses.WhenText() + QStringLiteral("ELSE %1 END").arg(column) +
        QStringLiteral(" WHERE %1 IN (").arg(column) + clauses.OldNameList() + QLatin1String(");"));
    if (changed != rowsDue) {
        QString kept =
            db.SelectFirstText(QStringLiteral("SELECT %1 AS n FROM %2 WHERE %3 IN (%4) "
                                              "LIMIT 1")
                                   .arg(column, table, caseOperand, clauses.WhenValueList()),
                               QStringLiteral("n"));
        if (kept.isEmpty()) {
            kept = clauses.FirstOldName();
        }
        throw std::runtime_error((QStringLiteral("改名未生效:") + kept).toStdString());
    }
    clauses.Clear();
}

}  // namespace

QString QuoteName(const QString& name) {
    QString quoted;
    quoted.reserve(name.size() + 2);
    quoted += QLatin1Char('\'');
    for (const QChar c : name) {
        switch (c.unicode()) {
            case '\'':
                quoted += QLatin1String("\\'");
                break;
            case '\\':
                quoted += QLatin1String("\\\\");
                break;
            case '\0':
                quoted += QLatin1String("\\0");
                break;
            case '\n':
                quoted += QLatin1String("\\n");
                break;
            case '\r':
                quoted += QLatin1String("\\r");
                break;
            case 0x1A:
                quoted += QLatin1String("\\Z");
                break;
            default:
                quoted += c;
        }
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

QString QualifiedTableName(const QString& db, const QString& table) {
    return BackQuoted(db) + QLatin1Char('.') + BackQuoted(table);
}

QString AppendTableSuffix(const QString& name, const QString& suffix) {
    if (name.endsWith(QLatin1Char('`'))) {
        return name.chopped(1) + suffix + QLatin1Char('`');
    }
    return name + suffix;
}

QString NewUUIDName() {
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

TRenameRows::TRenameRows(QList<TRenameRecord>* record) : record_(record) {
    text_.reserve(kStatementBufferSize);
}

void TRenameRows::Add(int srcServerId, int targetServerId, const QString& src,
                      const QString& target, TRenameType type, bool isUUID) {
    text_ += QStringLiteral("(%1,%2,%3,%4,%5,%6),")
                 .arg(QString::number(srcServerId), QString::number(targetServerId), QuoteName(src),
                      QuoteName(target), QString::number(static_cast<int>(type)),
                      QString::number(isUUID ? 1 : 0));
    ++count_;
    if (record_ != nullptr) {
        record_->append({srcServerId, targetServerId, src, target, type, isUUID});
    }
}

void TRenameRows::Clear() {
    text_.clear();
    count_ = 0;
}

TCaseClauses::TCaseClauses(QString whenPattern) : whenPattern_(std::move(whenPattern)) {
    whens_.reserve(kStatementBufferSize);
    oldNames_.reserve(kStatementBufferSize / 2);
    whenValues_.reserve(kStatementBufferSize / 2);
}

void TCaseClauses::Add(const QString& oldName, const QString& newName) {
    const QString quotedOld = QuoteName(oldName);
    const QString whenValue = whenPattern_.arg(quotedOld);
    whens_ += QStringLiteral("WHEN %1 THEN %2 ").arg(whenValue, QuoteName(newName));
    if (count_ > 0) {
        oldNames_ += QLatin1Char(',');
        whenValues_ += QLatin1Char(',');
    } else {
        firstOldName_ = oldName;
    }
    oldNames_ += quotedOld;
    whenValues_ += whenValue;
    ++count_;
}

void TCaseClauses::Clear() {
    whens_.clear();
    oldNames_.clear();
    whenValues_.clear();
    firstOldName_.clear();
    count_ = 0;
}

void FlushRenameRows(TRenameRows& rows, TMergeDatabase& db, const QString& table) {
    if (rows.Count() == 0) {
        return;
    }
    db.ExecSQL(QStringLiteral("INSERT INTO %1 (`srcServerId`,`targetServerId`,`src`,`target`,"
                              "`type`,`isUUID`) VALUES")
                   .arg(table) +
               rows.Text().chopped(1));
    rows.Clear();
}

// An account is one player however its name is cased in the character rows,
// so account renames match by the collation.
void FlushAccountCase(TCaseClauses& clauses, TMergeDatabase& db, const QString& table) {
    if (clauses.Count() == 0) {
        return;
    }
    const qint64 rowsDue =
        db.SelectFirstText(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE sAccount IN (%2)")
                               .arg(table, clauses.OldNameList()),
                           QStringLiteral("n"))
            .toLongLong();
    FlushCase(clauses, db, table, QStringLiteral("sAccount"), QStringLiteral("sAccount"), rowsDue);
}

TRowRenames::TRowRenames(QString idColumn, QString nameColumn)
    : idColumn_(BackQuoted(idColumn)), nameColumn_(BackQuoted(nameColumn)) {}

void TRowRenames::Add(qint64 id, const QString& oldName, const QString& newName) {
    whens_ += QStringLiteral("WHEN %1 THEN %2 ").arg(QString::number(id), QuoteName(newName));
    if (!ids_.isEmpty()) {
        ids_ += QLatin1Char(',');
    }
    ids_ += QString::number(id);
    rows_.append({id, oldName, newName});
}

void TRowRenames::Flush(TMergeDatabase& db, const QString& table) {
    if (rows_.isEmpty()) {
        return;
    }
    const qint64 changed = db.ExecSQL(
        QStringLiteral("UPDATE %1 SET %2 = CASE %3 ").arg(table, nameColumn_, idColumn_) + whens_ +
        QStringLiteral("ELSE %1 END WHERE %2 IN (%3)").arg(nameColumn_, idColumn_, ids_));
    if (changed != rows_.size()) {
        QHash<qint64, QString> names;
        db.ForEachRow(
            QStringLiteral("SELECT %1 AS id, %2 AS name FROM %3 WHERE %1 IN (%4)")
                .arg(idColumn_, nameColumn_, table, ids_),
            {QStringLiteral("id"), QStringLiteral("name")},
            [&names](const QStringList& row) { names.insert(row[0].toLongLong(), row[1]); });
        QString kept = rows_.front().oldName;
        for (const TRow& row : rows_) {
            if (names.value(row.id) != row.newName) {
                kept = row.oldName;
                break;
            }
        }
        throw std::runtime_error((QStringLiteral("改名未生效:") + kept).toStdString());
    }
    whens_.clear();
    ids_.clear();
    rows_.clear();
}

QString LoadMergeRenameScript() {
    return gamedb::LoadSQLResource(QStringLiteral("CREATE_MERGE_RENAME")).join(QLatin1Char('\n'));
}

}  // namespace olvek::merge
