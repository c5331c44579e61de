#include "merge/run/LoginRights.h"

#include "merge/sql/Quoting.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

namespace olvek::merge {

namespace {

const QString kSelect = QStringLiteral("SELECT");
const QString kLockTables = QStringLiteral("LOCK TABLES");

// How the server answered a trial.
enum class TAnswer {
    Ran,
    // It failed on what the server looks at only once it has checked the
    // rights: a table or database that is not there, a table definition it
    // refuses, a lock it cannot have at once. The rights are held.
    Allowed,
    Denied,
};

// The server's error numbers of a right denied: on a database, a table, a
// column.
const QSet<int> kDeniedErrors{1044, 1142, 1143};
// Those of the failures past the rights: no such database, no such table,
// a column named twice, a lock not had in time.
const QSet<int> kAllowedErrors{1049, 1146, 1060, 1205};

// Runs `sql`; raises any failure the server does not name a denied right or
// one past the rights.
TAnswer Try(TMergeDatabase& db, const QString& sql) {
    try {
        db.ExecSQL(sql);
        return TAnswer::Ran;
    } catch (const std::exception&) {
        // The error of the last statement, as the server numbers it.
        const int error =
            db.SelectFirstText(QStringLiteral("SHOW ERRORS LIMIT 1"), QStringLiteral("Code"))
                .toInt();
        if (kDeniedErrors.contains(error)) {
            return TAnswer::Denied;
        }
        if (kAllowedErrors.contains(error)) {
            return TAnswer::Allowed;
        }
        throw;
    }
}

// A table name in `database` made of a random token, so that no one else
// uses it, and free there: a login that could drop a table there sees it.
QString ScratchTable(TMergeDatabase& db, const QString& database) {
    for (;;) {
        const QString name =
            QStringLiteral("olvek_rights_") + QUuid::createUuid().toString(QUuid::Id128);
        if (db.SelectFirstText(
                QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.TABLES WHERE "
                               "TABLE_SCHEMA = %1 AND TABLE_NAME = %2")
                    .arg(QuoteName(database), QuoteName(name)),
                QStringLiteral("n")) == QLatin1String("0")) {
            return QualifiedTableName(database, name);
        }
    }
}

// Those of `rights` in `denied`, in the order of `rights`.
QStringList InOrder(const QStringList& rights, const QSet<QString>& denied) {
    QStringList missing;
    for (const QString& right : rights) {
        if (denied.contains(right)) {
            missing << right;
        }
    }
    return missing;
}

}  // namespace

bool HoldsGlobalRight(TMergeDatabase& db, const QString& right) {
    // Global rights add up: the login's own and those of its active role and
    // of the roles granted to that, which SHOW GRANTS lists with them.
    static const QRegularExpression kOnEverything(QStringLiteral("^GRANT (.+) ON \\*\\.\\* TO "));
    const QString column =
        QStringLiteral("Grants for ") +
        db.SelectFirstText(QStringLiteral("SELECT CURRENT_USER() AS u"), QStringLiteral("u"));
    for (const QString& grant : db.SelectTexts(QStringLiteral("SHOW GRANTS"), column)) {
        const QRegularExpressionMatch granted = kOnEverything.match(grant);
        if (granted.hasMatch()) {
            const QStringList rights = granted.captured(1).split(QStringLiteral(", "));
            if (rights.contains(QStringLiteral("ALL PRIVILEGES")) || rights.contains(right)) {
                return true;
            }
        }
    }
    return false;
}

QStringList MissingRights(TMergeDatabase& db, const QString& database, const QStringList& rights) {
    // The server checks a statement's rights before it looks for its table,
    // so every right can be tried on the scratch table's name while there is
    // no such table. The table is made only once the login is known to be
    // able to drop it again: DROP is tried first, while the name is free.
    const QString scratch = ScratchTable(db, database);
    QSet<QString> denied;
    const auto tryRight = [&](const char* right, const char* sql) {
        const TAnswer answer = Try(db, QString::fromLatin1(sql).arg(scratch));
        if (answer == TAnswer::Denied) {
            denied.insert(QString::fromLatin1(right));
        }
        return answer;
    };
    const bool canDrop = tryRight("DROP", "DROP TABLE IF EXISTS %1") != TAnswer::Denied;
    if (tryRight("CREATE TEMPORARY TABLES", "CREATE TEMPORARY TABLE %1 (id INT PRIMARY KEY)") ==
        TAnswer::Ran) {
        db.ExecSQL(QStringLiteral("DROP TEMPORARY TABLE ") + scratch);
    }
    // A login that cannot drop it gets a definition the server refuses once
    // it has checked the right; a staging database that is not there yet
    // makes no table either.
    const bool made =
        tryRight("CREATE", canDrop
                               ? "CREATE TABLE %1 (id INT PRIMARY KEY)"
                               : "CREATE TABLE %1 (id INT PRIMARY KEY, id INT)") == TAnswer::Ran;
    const QString drop = QStringLiteral("DROP TABLE IF EXISTS ") + scratch;
    try {
        tryRight("INSERT", "INSERT INTO %1 VALUES (1)");
        tryRight("SELECT", "SELECT id FROM %1");
        tryRight("UPDATE", "UPDATE %1 SET id = 2");
        tryRight("ALTER", "ALTER TABLE %1 ADD KEY (id), AUTO_INCREMENT = 3");
        // A lock for reading needs SELECT too: without it the trial says
        // nothing of LOCK TABLES.
        if (!denied.contains(kSelect)) {
            tryRight("LOCK TABLES", "LOCK TABLES %1 READ NOWAIT");
            db.ExecSQL(QStringLiteral("UNLOCK TABLES"));
        }
    } catch (const std::exception&) {
        if (made) {
            try {
                db.ExecSQL(drop);
            } catch (const std::exception&) {
                // The failure raised is the trial's; a connection that failed
                // it may fail the drop too.
            }
        }
        throw;
    }
    if (made) {
        db.ExecSQL(drop);
    }
    return InOrder(rights, denied);
}

QStringList MissingReadRights(TMergeDatabase& db, const QStringList& tables,
                              const QStringList& rights) {
    QSet<QString> denied;
    for (const QString& table : tables) {
        if (Try(db, QStringLiteral("SELECT 1 FROM %1 LIMIT 0").arg(table)) == TAnswer::Denied) {
            denied.insert(kSelect);
            break;
        }
    }
    if (!denied.contains(kSelect)) {
        if (Try(db, QStringLiteral("LOCK TABLES %1 READ NOWAIT")
                        .arg(tables.join(QStringLiteral(" READ, ")))) == TAnswer::Denied) {
            denied.insert(kLockTables);
        }
        db.ExecSQL(QStringLiteral("UNLOCK TABLES"));
    }
    return InOrder(rights, denied);
}

QString MissingRightsRefusal(const QString& login, const QString& database,
                             const QStringList& rights) {
    return QStringLiteral("登录 %1 没有数据库 %2 的 %3 权限,请先授予该权限。")
        .arg(login, database, rights.join(QStringLiteral(", ")));
}

}  // namespace olvek::merge
