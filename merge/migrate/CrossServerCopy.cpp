#include "merge/migrate/CrossServerCopy.h"

#include "merge/LayoutCheck.h"
#include "merge/ManagerDatabase.h"
#include "merge/RenameLog.h"
#include "merge/ServerNames.h"

#include <QSet>

#include <stdexcept>

namespace olvek::merge {

namespace {

// Rows read per page, and the size at which an INSERT is sent.
constexpr int kRowsPerPage = 5000;
constexpr qsizetype kStatementChars = 8 << 20;

const QSet<QString>& NumberTypes() {
    static const QSet<QString> types{
        QStringLiteral("tinyint"), QStringLiteral("smallint"), QStringLiteral("mediumint"),
        QStringLiteral("int"),     QStringLiteral("bigint"),   QStringLiteral("decimal"),
        QStringLiteral("float"),   QStringLiteral("double"),   QStringLiteral("year")};
    return types;
}

// A column as the copy writes its values.
struct TColumn {
    QString name;
    QString charset;  // texts only: the introducer of their literals
    bool number = false;
};

QList<TColumn> SourceColumns(TMergeDatabase& from, const QString& table) {
    const QStringList parts = TableNameParts(table);
    QList<TColumn> columns;
    from.ForEachRow(
        QStringLiteral("SELECT COLUMN_NAME AS n, CHARACTER_SET_NAME AS cs, DATA_TYPE AS t FROM "
                       "information_schema.COLUMNS WHERE TABLE_SCHEMA = %1 AND TABLE_NAME = %2 "
                       "ORDER BY ORDINAL_POSITION")
            .arg(QuoteName(parts.front()), QuoteName(parts.back())),
        {QStringLiteral("n"), QStringLiteral("cs"), QStringLiteral("t")},
        [&columns](const QStringList& row) {
            columns.append({row[0], row[1], NumberTypes().contains(row[2].toLower())});
        });
    if (columns.isEmpty()) {
        throw std::runtime_error(QStringLiteral("数据表 %1 不存在").arg(table).toStdString());
    }
    return columns;
}

// The primary key's columns, as positions in `columns`.
QList<int> PrimaryKey(TMergeDatabase& from, const QString& table, const QList<TColumn>& columns) {
    QList<int> key;
    for (const QString& name :
         from.SelectTexts(QStringLiteral("SHOW KEYS FROM %1 WHERE Key_name = 'PRIMARY'").arg(table),
                          QStringLiteral("Column_name"))) {
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                key << i;
            }
        }
    }
    if (key.isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("数据表 %1 没有主键,无法分批迁移").arg(table).toStdString());
    }
    return key;
}

// A stored value as an SQL literal that stores the same bytes again.
void AppendLiteral(QString& sql, const TColumn& column, const db::TUniField& field) {
    if (field.IsNull()) {
        sql += QLatin1String("NULL");
        return;
    }
    const QByteArray bytes = field.AsBytes();
    if (column.number) {
        sql += QLatin1String(bytes);  // the server's own digits
        return;
    }
    if (!column.charset.isEmpty()) {
        sql += QLatin1Char('_') + column.charset + QLatin1Char(' ');
    }
    sql += QLatin1String("X'") + QLatin1String(bytes.toHex()) + QLatin1Char('\'');
}

}  // namespace

qint64 CopyAcross(db::TDBManager& from, TMergeDatabase& to, const QString& source,
                  const QString& target, const QString& condition,
                  const std::function<void(qint64 rows)>& progress) {
    TManagerDatabase fromDb(from);
    const QList<TColumn> columns = SourceColumns(fromDb, source);
    const QList<int> key = PrimaryKey(fromDb, source, columns);

    QStringList names;
    QStringList selected;
    for (const TColumn& column : columns) {
        names << column.name;
        selected << QStringLiteral("CAST(%1 AS BINARY)").arg(BackQuoted(column.name));
    }
    QStringList keyNames;
    for (const int i : key) {
        keyNames << BackQuoted(columns[i].name);
    }
    const QString keyList = keyNames.join(QLatin1Char(','));
    const QString head =
        QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(target, ColumnList(names));

    qint64 copied = 0;
    QString after;  // the last row's key, as literals; empty before the first page
    QString insert;
    const auto send = [&] {
        if (!insert.isEmpty()) {
            to.ExecSQL(head + insert);
            insert.clear();
        }
    };
    for (;;) {
        QStringList where;
        if (!condition.isEmpty()) {
            where << QLatin1Char('(') + condition + QLatin1Char(')');
        }
        if (!after.isEmpty()) {
            where << QStringLiteral("(%1) > (%2)").arg(keyList, after);
        }
        const auto page =
            from.CreateQuery(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT %5")
                                 .arg(selected.join(QLatin1Char(',')), source,
                                      where.isEmpty() ? QString()
                                                      : QStringLiteral(" WHERE ") +
                                                            where.join(QStringLiteral(" AND ")),
                                      keyList)
                                 .arg(kRowsPerPage));
        page->Open();
        int rows = 0;
        for (; !page->Eof(); page->Next(), ++rows) {
            insert += insert.isEmpty() ? QLatin1String("(") : QLatin1String(",(");
            for (int i = 0; i < columns.size(); ++i) {
                if (i > 0) {
                    insert += QLatin1Char(',');
                }
                AppendLiteral(insert, columns[i], page->Fields(i));
            }
            insert += QLatin1Char(')');
            if (insert.size() >= kStatementChars) {
                send();
            }
            after.clear();
            for (const int i : key) {
                if (!after.isEmpty()) {
                    after += QLatin1Char(',');
                }
                AppendLiteral(after, columns[i], page->Fields(i));
            }
        }
        send();
        copied += rows;
        if (progress) {
            progress(copied);
        }
        if (rows < kRowsPerPage) {
            return copied;
        }
    }
}

}  // namespace olvek::merge
