#include "merge/run/LoginRights.h"
#include "merge/sql/Quoting.h"

namespace olvek::merge {

namespace {

// The login as the privilege tables name their grantee: 'user'@'host'.
const QString kGrantee = QStringLiteral(
    "CONCAT('''', SUBSTRING_INDEX(CURRENT_USER(), '@', 1), '''@''', "
    "SUBSTRING_INDEX(CURRENT_USER(), '@', -1), '''')");

}  // namespace

bool HoldsGlobalRight(TMergeDatabase& db, const QString& right) {
    return db.SelectFirstText(
               QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.USER_PRIVILEGES "
                              "WHERE GRANTEE = %1 AND PRIVILEGE_TYPE = %2")
                   .arg(kGrantee, QuoteName(right)),
               QStringLiteral("n")) != QLatin1String("0");
}

QStringList MissingRights(TMergeDatabase& db, const QString& database, const QStringList& rights,
                          bool ignoreCase) {
    if (db.SelectFirstText(
            QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.ENABLED_ROLES WHERE "
                           "ROLE_NAME IS NOT NULL"),
            QStringLiteral("n")) != QLatin1String("0")) {
        return {};
    }
    // A database grant may name a pattern ("game\_%"); the server matches
    // it as LIKE does, in letter case as it compares database names.
    const QStringList held = db.SelectTexts(
        QStringLiteral("SELECT PRIVILEGE_TYPE AS p FROM information_schema.USER_PRIVILEGES "
                       "WHERE GRANTEE = %1 UNION SELECT PRIVILEGE_TYPE FROM "
                       "information_schema.SCHEMA_PRIVILEGES WHERE GRANTEE = %1 AND "
                       "%2 LIKE %3TABLE_SCHEMA")
            .arg(kGrantee, QuoteName(database), ignoreCase ? QString() : QStringLiteral("BINARY ")),
        QStringLiteral("p"));
    QStringList missing;
    for (const QString& right : rights) {
        if (!held.contains(right, Qt::CaseInsensitive)) {
            missing << right;
        }
    }
    return missing;
}

QString MissingRightsRefusal(const QString& login, const QString& database,
                             const QStringList& rights) {
    return QStringLiteral("登录 %1 没有数据库 %2 的 %3 权限,请先授予该权限。")
        .arg(login, database, rights.join(QStringLiteral(", ")));
}

}  // namespace olvek::merge
