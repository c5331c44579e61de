#pragma once

#include "db/uDBEngine.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace olvek::records {
class THumRecord;
class TServerData;
}  // namespace olvek::records

namespace olvek::gamedb {

// The game database of one server (partition): a MySQL connection, the names
// of the server's tables, the scripts that create and save them, a few
// character and id operations, and the mapping between rows and records.
class TVarnDBEngine {
public:
    // Loads the scripts and connects with `tls`; a failure raises (for the
    // connection, the factory's message) and leaves nothing behind.
    TVarnDBEngine(std::uint16_t serverId, const QString& dbHost, std::int32_t dbPort,
                  const QString& dbUser, const QString& dbPassword, const QString& dataBase,
                  const db::TTlsSettings& tls = {});
    ~TVarnDBEngine();
    TVarnDBEngine(const TVarnDBEngine&) = delete;
    TVarnDBEngine& operator=(const TVarnDBEngine&) = delete;

    // The character and guild tables of the server `serverId`, without an engine.
    static QString PlayerTableName(std::uint16_t serverId) {
        return QStringLiteral("players_%1").arg(serverId);
    }
    static QString GuildTableName(std::uint16_t serverId) {
        return QStringLiteral("guilds_%1").arg(serverId);
    }
    QString PlayerTableName() const { return PlayerTableName(FServerID); }
    QString GuildTableName() const { return GuildTableName(FServerID); }
    QString MasterTableName() const { return QStringLiteral("master_%1").arg(FServerID); }
    QString GameLogTableName() const { return QStringLiteral("gamelog_%1").arg(FServerID); }
    QString ServerTableName() const { return QStringLiteral("servers"); }
    db::TDBManager& DBManager() const { return *FDBManager; }

    // Creates the tables this server needs where they are missing.
    void CheckCreateTable();
    // The highest character and guild ids of this server, or its base id
    // (server id x 10,000,000,000) when it has none.
    void GetMaxID(std::int64_t& playerId, std::int64_t& guildId);
    // Marks one character of an account as the selected one.
    void SelectChr(const QString& account, const QString& chrName, std::int32_t serverId);
    // Moves one character to another account; returns the rows changed.
    // Raises when the account and name match no character or more than one
    // (playerId then stays 0).
    std::int32_t UpdatePlayerAccount(const QString& account, const QString& playerName,
                                     const QString& newAccount, std::int64_t& playerId);
    void UpdatePlayerAccountByID(std::int64_t playerId, const QString& account);
    void KeepAlive();

    // Record access: a character row as a THumRecord, a server row with its
    // guild rows as a TServerData.
    bool GetHumData(const QString& serverName, const QString& chrName,
                    records::THumRecord& humanRcd);
    void RecordToHumDataInfo(const db::TUniQuery& source, records::THumRecord& dest) const;
    // Inserts or updates the character's row; true once it is saved. An
    // update keeps HumNGMagics and HumBatterMagics, which the record lacks.
    bool AddOrSetHumData(const records::THumRecord& humanRcd);
    bool GetServerData(std::int32_t serverId, records::TServerData& serverData);
    // Inserts or updates the server row (keeping mergedServers) and its
    // guild rows in one transaction: on any error, a connection lost midway
    // included, it raises and nothing is changed.
    bool AddOrSetServerData(const records::TServerData& serverData);
    void RecordToServerData(const db::TUniQuery& query, records::TServerData& serverData) const;
    void ServerDataToParams(db::TUniQuery& query, const records::TServerData& serverData) const;
    void LoadServerGuilds(records::TServerData& serverData);
    // Inserts or updates each guild row. A new guild named like another one
    // raises the duplicate-name error after that guild's row was written
    // over; outside AddOrSetServerData, run it in a transaction to undo that.
    void SaveServerGuilds(const records::TServerData& serverData);

private:
    void ExecScript(const QStringList& script);
    bool GuildRowExists(std::int64_t guildId);

    std::int32_t FServerID;
    QStringList FCreatePlayerSql;
    QStringList FCreateServerSql;
    QStringList FSavePlayerSql;
    QStringList FCreateGuildSql;
    QStringList FCreateMasterSql;
    QStringList FSaveGuildSql;
    QStringList FCreateLogSql;
    QStringList FCreateDBVersionSql;
    std::unique_ptr<db::TDBManager> FDBManager;
};

}  // namespace olvek::gamedb
