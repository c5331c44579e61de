/*
 * Builds the property table and the defaults of TCustomDBSrvConfigure, the settings of one
 * partition. Each row pairs an element name with a getter and a setter, and TuSerialObject walks
 * these rows to save, load, get and set by name, so row order is also the element order in a
 * written file. Most rows read and write a member directly; MaxChrCount goes through its clamping
 * setter and HumTable is computed and read-only. The constructor applies LoadDefault, so a new
 * object written out holds the defaults.
 */
#include "config/uSrvConfigure.h"

#include <array>

namespace olvek::config {

namespace {

using Self = TCustomDBSrvConfigure;

}  // namespace

// Builds the rows of the property table from member pointers, so each
// property is named once and its accessors are derived.
struct SrvConfigureTable {
    // Field is a pointer to a private member, reachable through the friend declaration; Value is
    // that member's own type, which must be one of TPropertyValue's alternatives for the getter to
    // convert.
    template <auto Field>
    static constexpr TProperty Stored(const char* name) {
        using Value = std::remove_reference_t<decltype(std::declval<Self&>().*Field)>;
        return {name,
                [](const TuSerialObject& object) -> TPropertyValue {
                    return static_cast<const Self&>(object).*Field;
                },
                [](TuSerialObject& object, const TPropertyValue& value) {
                    // std::get throws std::bad_variant_access if value holds another alternative;
                    // SetProperty and LoadFromBytes only pass the alternative the getter returns.
                    static_cast<Self&>(object).*Field = std::get<Value>(value);
                }};
    }

    // Goes through SetMaxChrCount, so a loaded or set value below 2 becomes 2; a file holding 0
    // yields 2.
    static constexpr TProperty MaxChrCount() {
        return {"MaxChrCount",
                [](const TuSerialObject& object) -> TPropertyValue {
                    return static_cast<const Self&>(object).MaxChrCount();
                },
                [](TuSerialObject& object, const TPropertyValue& value) {
                    static_cast<Self&>(object).SetMaxChrCount(std::get<std::int32_t>(value));
                }};
    }

    // A null setter marks the row read-only: saving and loading skip it and SetProperty refuses
    // it, while GetProperty still returns "players_" plus the ServerID.
    static constexpr TProperty HumTable() {
        return {"HumTable",
                [](const TuSerialObject& object) -> TPropertyValue {
                    return static_cast<const Self&>(object).HumTable();
                },
                nullptr};
    }

    static std::span<const TProperty> Rows() {
        // 43 saved elements plus the computed HumTable; static so the span returned by Properties
        // stays valid.
        static constexpr std::array<TProperty, 44> kRows{
            Stored<&Self::FServerName>("ServerName"),
            Stored<&Self::FNetPassWord>("NetPassWord"),
            Stored<&Self::FServerAddr>("ServerAddr"),
            Stored<&Self::FServerPort>("ServerPort"),
            Stored<&Self::FGateAddr>("GateAddr"),
            Stored<&Self::FGatePort>("GatePort"),
            Stored<&Self::FIDServerAddr>("IDServerAddr"),
            Stored<&Self::FIDServerPort>("IDServerPort"),
            Stored<&Self::FDBProvider>("DBProvider"),
            Stored<&Self::FDBServer>("DBServer"),
            Stored<&Self::FDBDataBase>("DBDataBase"),
            Stored<&Self::FDBUserName>("DBUserName"),
            Stored<&Self::FDBPassword>("DBPassword"),
            Stored<&Self::FDBPort>("DBPort"),
            Stored<&Self::FHumNameUniq>("HumNameUniq"),
            Stored<&Self::FAttack>("Attack"),
            Stored<&Self::FMinimize>("Minimize"),
            Stored<&Self::FRandomCode>("RandomCode"),
            Stored<&Self::FNoCanResDelChr>("NoCanResDelChr"),
            Stored<&Self::FEnableDelMinLvl>("EnableDelMinLvl"),
            Stored<&Self::FDelMinLvl>("DelMinLvl"),
            Stored<&Self::FViewHackMsg>("ViewHackMsg"),
            Stored<&Self::FDynamicIPMode>("DynamicIPMode"),
            MaxChrCount(),
            Stored<&Self::FGateConfFileName>("GateConfFileName"),
            Stored<&Self::FServerIPConfFileNmae>("ServerIPConfFileNmae"),
            Stored<&Self::FGateIDConfFileName>("GateIDConfFileName"),
            Stored<&Self::FChrJobs>("ChrJobs"),
            Stored<&Self::FAutoSort>("AutoSort"),
            Stored<&Self::FSortClass>("SortClass"),
            Stored<&Self::FSortHour>("SortHour"),
            Stored<&Self::FSortMinute>("SortMinute"),
            Stored<&Self::FSortLevel>("SortLevel"),
            Stored<&Self::FSortCount>("SortCount"),
            Stored<&Self::FSortGold>("SortGold"),
            Stored<&Self::FSortTotalAbil>("SortTotalAbil"),
            Stored<&Self::FSortAbil>("SortAbil"),
            Stored<&Self::FSortDisciple>("SortDisciple"),
            Stored<&Self::FSortGameGoldOrder>("SortGameGoldOrder"),
            Stored<&Self::FDisableChrLatinAndNumber>("DisableChrLatinAndNumber"),
            Stored<&Self::FDisableChrLatin>("DisableChrLatin"),
            Stored<&Self::FDisableChrNumber>("DisableChrNumber"),
            Stored<&Self::FServerID>("ServerID"),
            HumTable(),
        };
        return kRows;
    }
};

QString PartitionConfigFileName(const QString& partitionFolder) {
    // The one place that knows the native separator of the configuration path.
    constexpr QLatin1Char kSeparator('/');
    // partitionFolder must already end in a separator: "/data/p1/" gives
    // "/data/p1/Trel200/DBConfig.xml", while "/data/p1" gives "/data/p1Trel200/DBConfig.xml".
    return partitionFolder + QLatin1String("Trel200") + kSeparator + QLatin1String("DBConfig.xml");
}

TCustomDBSrvConfigure::TCustomDBSrvConfigure() {
    // Called in the constructor, LoadDefault runs this class's version, which first runs the base
    // one.
    LoadDefault();
}

std::span<const TProperty> TCustomDBSrvConfigure::Properties() const {
    return SrvConfigureTable::Rows();
}

void TCustomDBSrvConfigure::LoadDefault() {
    // Base defaults first, then this class's; members not assigned below keep their in-class
    // initial values, empty or 0, in a new object.
    TuSerialObject::LoadDefault();
    FServerName = QStringLiteral("数据中心");
    FServerAddr = QStringLiteral("0.0.0.0");
    FServerPort = QStringLiteral("6000");
    FGateAddr = QStringLiteral("0.0.0.0");
    FGatePort = QStringLiteral("5100");
    FIDServerAddr = QStringLiteral("127.0.0.1");
    FIDServerPort = QStringLiteral("5600");
    FHumNameUniq = true;
    FAttack = false;
    FMinimize = true;
    FRandomCode = false;
    FNoCanResDelChr = true;
    FEnableDelMinLvl = true;
    FDelMinLvl = 7;
    FViewHackMsg = false;
    FDynamicIPMode = false;
    FMaxChrCount = 5;
    // Backslashes and '!' contain nothing EscapeXmlText changes, so these paths are written
    // exactly as given.
    FGateConfFileName = QStringLiteral(".\\!ServerInfo.txt");
    FServerIPConfFileNmae = QStringLiteral(".\\!AddrTable.txt");
    FGateIDConfFileName = QStringLiteral(".\\SelectID.txt");
    FChrJobs = TChrJobs::All();
    FAutoSort = true;
    FSortClass = 0;
    FSortHour = 0;
    FSortMinute = 30;
    FSortLevel = 30;
    FSortCount = 100;
    FSortGold = 0;
    FSortTotalAbil = 0;
    FSortAbil = 0;
    FSortDisciple = 0;
    FSortGameGoldOrder = false;
    FServerID = 1;
}

}  // namespace olvek::config
