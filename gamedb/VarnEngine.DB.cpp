/*
 * Wraps one server's MySQL game database. The constructor loads every create and save script
 * before the connection is made. CheckCreateTable creates missing tables from those scripts, and
 * the other methods query this server's player and guild tables. Per-server table names carry the
 * server id, so one database can hold several servers' tables side by side. Every statement goes
 * through the owned FDBManager.
 */
#include "gamedb/VarnEngine.DB.h"

#include "gamedb/SqlResource.h"

#include <stdexcept>

namespace olvek::gamedb {

namespace {

// Ids of server N start at N x 10,000,000,000.
std::int64_t BaseId(std::int32_t serverId) {
    // Example: server 3 gives 30,000,000,000, so a server's ids stay below the next server's base
    // while it has fewer than ten billion of them.
    return std::int64_t{serverId} * 10'000'000'000;
}

}  // namespace

// Members initialize in declaration order. All eight scripts therefore load, and a missing one
// raises, before CreateDBManager is called.
TVarnDBEngine::TVarnDBEngine(std::uint16_t serverId, const QString& dbHost, std::int32_t dbPort,
                             const QString& dbUser, const QString& dbPassword,
                             const QString& dataBase, const db::TTlsSettings& tls)
    : FServerID(serverId),
      FCreatePlayerSql(LoadSQLResource(QStringLiteral("CREATE_PLAYER"))),
      FCreateServerSql(LoadSQLResource(QStringLiteral("CREATE_SERVER"))),
      FSavePlayerSql(LoadSQLResource(QStringLiteral("SAVE_PLAYER"))),
      FCreateGuildSql(LoadSQLResource(QStringLiteral("CREATE_GUILD"))),
      FCreateMasterSql(LoadSQLResource(QStringLiteral("CREATE_MASTER"))),
      FSaveGuildSql(LoadSQLResource(QStringLiteral("SAVE_GUILD"))),
      FCreateLogSql(LoadSQLResource(QStringLiteral("CREATE_LOG"))),
      FCreateDBVersionSql(LoadSQLResource(QStringLiteral("CREATE_DBVERSION"))),
      FDBManager(db::CreateDBManager(QStringLiteral("Mysql"), dbHost, dataBase, dbUser, dbPassword,
                                     dbPort, tls)) {}

TVarnDBEngine::~TVarnDBEngine() = default;

// Sends the whole script as one statement text, with its lines joined by CR LF.
void TVarnDBEngine::ExecScript(const QStringList& script) {
    FDBManager->ExecSQL(JoinSQLLines(script));
}

// Table names are matched case-insensitively against one listing taken at the start, so tables
// created during this call are not looked up again.
void TVarnDBEngine::CheckCreateTable() {
    const QStringList tables = FDBManager->GetTables();
    const auto missing = [&tables](const QString& name) {
        return !tables.contains(name, Qt::CaseInsensitive);
    };
    // Only a newly created dbversion table gets this server's row, with version 1. An existing
    // table is left as it is, whether or not it has the row.
    if (missing(QStringLiteral("dbversion"))) {
        ExecScript(FCreateDBVersionSql);
        FDBManager->ExecSQL(
            QStringLiteral("insert into dbversion (serverId,dbVersion) values(%1,%2)")
                .arg(FServerID)
                .arg(1));
    }
    if (missing(QStringLiteral("servers"))) {
        ExecScript(FCreateServerSql);
    }
    const std::pair<QString, QStringList*> perServer[] = {
        {GameLogTableName(), &FCreateLogSql},
        {GuildTableName(), &FCreateGuildSql},
        {MasterTableName(), &FCreateMasterSql},
        {PlayerTableName(), &FCreatePlayerSql},
    };
    // Each per-server script has its table name on its second line (index 1). That line is
    // overwritten with the back-quoted name, e.g. `players_3` for server 3, and the member script
    // keeps the change.
    for (const auto& [name, script] : perServer) {
        if (missing(name)) {
            (*script)[1] = QLatin1Char('`') + name + QLatin1Char('`');  // the placeholder line
            ExecScript(*script);
        }
    }
}

void TVarnDBEngine::GetMaxID(std::int64_t& playerId, std::int64_t& guildId) {
    // Reads the single value the aggregate returns. An empty result or 0 maps to the base id, so
    // server 3 with no rows reports 30,000,000,000.
    const auto maxId = [this](const QString& sql, const QString& column) {
        const auto query = FDBManager->Query(sql);
        query->Open();
        std::int64_t id = 0;
        if (query->RecordCount() > 0) {
            query->First();
            id = query->FieldByName(column).AsLargeInt();
        }
        return id == 0 ? BaseId(FServerID) : id;
    };
    playerId = maxId(QStringLiteral("select max(playerId) as maxPlayerId from %1 where serverId=%2")
                         .arg(PlayerTableName())
                         .arg(FServerID),
                     QStringLiteral("maxPlayerId"));
    guildId = maxId(QStringLiteral("select max(guildId) as maxGuildId from %1 where serverId=%2")
                        .arg(GuildTableName())
                        .arg(FServerID),
                    QStringLiteral("maxGuildId"));
}

void TVarnDBEngine::SelectChr(const QString& account, const QString& chrName,
                              std::int32_t serverId) {
    // First clears the flag on every character of the account on that server. After the second
    // update at most the named character is selected; if no character has that name, none stays
    // selected.
    const auto clear = FDBManager->Query(
        QStringLiteral(
            "UPDATE %1 SET boSelected = false WHERE sAccount =:sAccount and serverId =:serverId")
            .arg(PlayerTableName()));
    clear->ParamByName(QStringLiteral("sAccount")).SetAsString(account);
    clear->ParamByName(QStringLiteral("serverId")).SetAsInteger(serverId);
    clear->Execute();
    const auto select = FDBManager->Query(
        QStringLiteral("UPDATE %1 SET boSelected = true WHERE sAccount = :sAccount and serverId "
                       "= :serverId and sChrName = :sChrName")
            .arg(PlayerTableName()));
    select->ParamByName(QStringLiteral("sAccount")).SetAsString(account);
    select->ParamByName(QStringLiteral("serverId")).SetAsInteger(serverId);
    select->ParamByName(QStringLiteral("sChrName")).SetAsString(chrName);
    select->Execute();
}

std::int32_t TVarnDBEngine::UpdatePlayerAccount(const QString& account, const QString& playerName,
                                                const QString& newAccount, std::int64_t& playerId) {
    // Reset first, so a raise leaves playerId at 0.
    playerId = 0;
    const auto find = FDBManager->Query(
        QStringLiteral(
            "SELECT playerId FROM %1 WHERE sAccount=:sAccount AND sChrName=:sChrName LIMIT 2")
            .arg(PlayerTableName()));
    find->ParamByName(QStringLiteral("sAccount")).SetAsString(account);
    find->ParamByName(QStringLiteral("sChrName")).SetAsString(playerName);
    // LIMIT 2 is enough to tell one match from several.
    find->Open();
    const int found = find->RecordCount();
    if (found >= 2) {
        throw std::runtime_error("查询到的数据库 角色 记录数量 大于0");
    }
    if (found == 0) {
        throw std::runtime_error("数据库无此玩家记录");
    }
    find->First();
    playerId = find->FieldByName(QStringLiteral("playerId")).AsLargeInt();

    // The update matches by the same account and name as the lookup, not by playerId. The row
    // count the query reports is returned unchanged.
    const auto update = FDBManager->Query(
        QStringLiteral(
            "UPDATE %1 SET sAccount =:NewAccount where sAccount=:sAccount and sChrName=:sChrName")
            .arg(PlayerTableName()));
    update->ParamByName(QStringLiteral("sAccount")).SetAsString(account);
    update->ParamByName(QStringLiteral("sChrName")).SetAsString(playerName);
    update->ParamByName(QStringLiteral("NewAccount")).SetAsString(newAccount);
    update->Execute();
    return update->RowsAffected();
}

void TVarnDBEngine::UpdatePlayerAccountByID(std::int64_t playerId, const QString& account) {
    // Nothing is checked or counted here: an unknown id changes no row and raises nothing.
    const auto update = FDBManager->Query(
        QStringLiteral("UPDATE %1 SET sAccount=:sAccount WHERE playerId=:playerId")
            .arg(PlayerTableName()));
    update->ParamByName(QStringLiteral("sAccount")).SetAsString(account);
    update->ParamByName(QStringLiteral("playerId")).SetAsLargeInt(playerId);
    update->Execute();
}

void TVarnDBEngine::KeepAlive() {
    // Runs a trivial query so the connection is used; the result is discarded.
    FDBManager->Query(QStringLiteral("select 1"))->Open();
}

}  // namespace olvek::gamedb
