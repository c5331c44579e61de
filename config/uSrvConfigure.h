#pragma once

#include "config/uTypes.h"

namespace olvek::config {

// The configuration file of a partition: the folder (kept with a trailing
// separator) followed by "Trel200", the native separator and "DBConfig.xml".
QString PartitionConfigFileName(const QString& partitionFolder);

// The settings of one partition, stored in its DBConfig.xml. The merge reads
// DBServer, DBPort, DBUserName, DBPassword (stored form), DBDataBase and
// ServerID; the other properties are carried and written with their defaults.
class TCustomDBSrvConfigure : public TuSerialObject {
public:
    TCustomDBSrvConfigure();

    QString ClassName() const override { return QStringLiteral("TCustomDBSrvConfigure"); }
    std::span<const TProperty> Properties() const override;
    // Sets every default except NetPassWord, the six database settings and
    // the three DisableChr flags, which keep their values.
    void LoadDefault() override;

    const QString& DBServer() const { return FDBServer; }
    const QString& DBDataBase() const { return FDBDataBase; }
    const QString& DBUserName() const { return FDBUserName; }
    const QString& DBPassword() const { return FDBPassword; }
    std::int32_t DBPort() const { return FDBPort; }
    std::int32_t ServerID() const { return FServerID; }
    std::int32_t MaxChrCount() const { return FMaxChrCount; }
    // "players_" followed by ServerID; computed, never stored.
    QString HumTable() const { return QStringLiteral("players_%1").arg(FServerID); }

    void SetDBServer(const QString& value) { FDBServer = value; }
    void SetDBDataBase(const QString& value) { FDBDataBase = value; }
    void SetDBUserName(const QString& value) { FDBUserName = value; }
    void SetDBPassword(const QString& value) { FDBPassword = value; }
    void SetDBPort(std::int32_t value) { FDBPort = value; }
    void SetServerID(std::int32_t value) { FServerID = value; }
    // Values below 2 are stored as 2.
    void SetMaxChrCount(std::int32_t value) { FMaxChrCount = value < 2 ? 2 : value; }

private:
    friend struct SrvConfigureTable;

    std::int32_t FDBPort = 0;
    QString FDBDataBase;
    QString FDBPassword;
    QString FDBUserName;
    QString FDBServer;
    QString FDBProvider;
    QString FServerPort;
    QString FServerAddr;
    QString FIDServerAddr;
    QString FGatePort;
    QString FGateAddr;
    QString FIDServerPort;
    bool FRandomCode = false;
    bool FMinimize = false;
    bool FAttack = false;
    bool FNoCanResDelChr = false;
    bool FViewHackMsg = false;
    QString FServerName;
    QString FGateIDConfFileName;
    QString FServerIPConfFileNmae;
    QString FGateConfFileName;
    std::int32_t FSortMinute = 0;
    std::int32_t FSortHour = 0;
    std::int32_t FSortLevel = 0;
    std::int32_t FSortClass = 0;
    bool FAutoSort = false;
    bool FDynamicIPMode = false;
    bool FHumNameUniq = false;
    QString FNetPassWord;
    bool FEnableDelMinLvl = false;
    std::int32_t FDelMinLvl = 0;
    std::int32_t FMaxChrCount = 0;
    TChrJobs FChrJobs;
    std::int32_t FSortCount = 0;
    std::int32_t FSortGold = 0;
    std::int32_t FSortAbil = 0;
    std::int32_t FSortTotalAbil = 0;
    std::int32_t FSortDisciple = 0;
    bool FSortGameGoldOrder = false;
    bool FDisableChrNumber = false;
    bool FDisableChrLatin = false;
    bool FDisableChrLatinAndNumber = false;
    std::int32_t FServerID = 0;
};

}  // namespace olvek::config
