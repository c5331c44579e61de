#include "merge/RenameLog.h"

#include "gamedb/SqlResource.h"

#include <QUuid>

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

QString LoadMergeRenameScript() {
    return gamedb::LoadSQLResource(QStringLiteral("CREATE_MERGE_RENAME")).join(QLatin1Char('\n'));
}

}  // namespace olvek::merge
