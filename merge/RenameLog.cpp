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

TRowRenames::TRowRenames(QString idColumn, QString nameColumn, QString nameDefinition)
    : idColumn_(BackQuoted(idColumn)),
      nameColumn_(BackQuoted(nameColumn)),
      nameDefinition_(std::move(nameDefinition)) {}

void TRowRenames::Add(qint64 id, const QString& oldName, const QString& newName) {
    if (!ids_.isEmpty()) {
        values_ += QLatin1Char(',');
        ids_ += QLatin1Char(',');
    }
    values_ += QStringLiteral("(%1,%2)").arg(QString::number(id), QuoteName(newName));
    ids_ += QString::number(id);
    rows_.append({id, oldName, newName});
}

void TRowRenames::Flush(TMergeDatabase& db, const QString& table) {
    if (rows_.isEmpty()) {
        return;
    }
    // The new names go into a temporary table keyed by row, which the update
    // joins: a CASE of thousands of WHEN clauses is tried clause by clause
    // for every row.
    const QString map = QStringLiteral("olvek_row_renames");
    db.ExecSQL(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS %1").arg(map));
    db.ExecSQL(QStringLiteral("CREATE TEMPORARY TABLE %1 (id BIGINT PRIMARY KEY, new %2 NOT NULL)")
                   .arg(map, nameDefinition_));
    db.ExecSQL(QStringLiteral("INSERT INTO %1 (id, new) VALUES ").arg(map) + values_);
    const qint64 changed =
        db.ExecSQL(QStringLiteral("UPDATE %1 t JOIN %2 m ON t.%3 = m.id SET t.%4 = m.new")
                       .arg(table, map, idColumn_, nameColumn_));
    db.ExecSQL(QStringLiteral("DROP TEMPORARY TABLE %1").arg(map));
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
    values_.clear();
    ids_.clear();
    rows_.clear();
}

QString LoadMergeRenameScript() {
    return gamedb::LoadSQLResource(QStringLiteral("CREATE_MERGE_RENAME")).join(QLatin1Char('\n'));
}

}  // namespace olvek::merge
