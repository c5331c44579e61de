// The engine's record-level access: character rows as THumRecord, the server
// row and guild rows as TServerData.
#include "gamedb/RowMapping.h"
#include "gamedb/SqlResource.h"
#include "gamedb/VarnEngine.DB.h"
#include "records/DBSave.h"

#include <QBuffer>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace olvek::gamedb {

using records::TGuildData;
using records::THumRecord;
using records::TServerData;
using K = TColumnKind;

namespace {

// The character row, in the column order of the save statement. HumNGMagics
// and HumBatterMagics have no member; dataVersion is always saved as 1.
constexpr std::array kHumColumns{
    Column<&THumRecord::playerId, K::LargeInt>("playerId"),
    Column<&THumRecord::serverId, K::Integer>("serverId"),
    Column<&THumRecord::account, K::Text>("sAccount"),
    Column<&THumRecord::chrName, K::Text>("sChrName"),
    Column<&THumRecord::boDeleted, K::Boolean>("boDeleted"),
    Column<&THumRecord::boSelected, K::Boolean>("boSelected"),
    Column<&THumRecord::nSelectID, K::Integer>("nSelectID"),
    Column<&THumRecord::dCreateDate, K::UpdateTime>("dCreateDate"),
    Column<&THumRecord::dUpdateDate, K::UpdateTime>("dUpdateDate"),
    Column<&THumRecord::curMap, K::Text>("sCurMap"),
    Column<&THumRecord::curX, K::Integer>("wCurX"),
    Column<&THumRecord::curY, K::Integer>("wCurY"),
    Column<&THumRecord::dir, K::Integer>("btDir"),
    Column<&THumRecord::hair, K::Integer>("btHair"),
    Column<&THumRecord::sex, K::Integer>("btSex"),
    Column<&THumRecord::job, K::Integer>("btJob"),
    Column<&THumRecord::header, K::Integer>("btHeader"),
    Column<&THumRecord::gold, K::Integer>("nGold"),
    Column<&THumRecord::level, K::Integer>("nLevel"),
    Column<&THumRecord::ability, K::BlobBytes>("Abil"),
    Column<&THumRecord::statusTimeArr, K::BlobBytes>("wStatusTimeArr"),
    Column<&THumRecord::homeMap, K::Text>("sHomeMap"),
    Column<&THumRecord::homeX, K::Integer>("wHomeX"),
    Column<&THumRecord::homeY, K::Integer>("wHomeY"),
    Column<&THumRecord::dearName, K::Text>("sDearName"),
    Column<&THumRecord::masterName, K::Text>("sMasterName"),
    Column<&THumRecord::isMaster, K::Boolean>("boMaster"),
    Column<&THumRecord::creditPoint, K::Integer>("btCreditPoint"),
    Column<&THumRecord::divorce, K::Integer>("btDivorce"),
    Column<&THumRecord::marryCount, K::Integer>("btMarryCount"),
    Column<&THumRecord::storagePwd, K::Text>("sStoragePwd"),
    Column<&THumRecord::reLevel, K::Integer>("btReLevel"),
    Column<&THumRecord::bonusAbil, K::BlobBytes>("BonusAbil"),
    Column<&THumRecord::bonusPoint, K::Integer>("nBonusPoint"),
    Column<&THumRecord::gameGold, K::Integer>("nGameGold"),
    Column<&THumRecord::gameDiamond, K::Integer>("nGameDiaMond"),
    Column<&THumRecord::gameGird, K::Integer>("nGameGird"),
    Column<&THumRecord::gamePoint, K::Integer>("nGamePoint"),
    Column<&THumRecord::gameGlory, K::Integer>("btGameGlory"),
    Column<&THumRecord::paymentPoint, K::Integer>("nPayMentPoint"),
    Column<&THumRecord::pkPoint, K::Integer>("nPKPOINT"),
    Column<&THumRecord::allowGroup, K::Integer>("btAllowGroup"),
    Column<&THumRecord::AttatckMode, K::Integer>("btAttatckMode"),
    Column<&THumRecord::incHealth, K::Integer>("btIncHealth"),
    Column<&THumRecord::incSpell, K::Integer>("btIncSpell"),
    Column<&THumRecord::incHealing, K::Integer>("btIncHealing"),
    Column<&THumRecord::fightZoneDieCount, K::Integer>("btFightZoneDieCount"),
    Column<&THumRecord::locklogon, K::Boolean>("boLockLogon"),
    Column<&THumRecord::contribution, K::Word>("wContribution"),
    Column<&THumRecord::hungerStatus, K::Integer>("nHungerStatus"),
    Column<&THumRecord::allowGuildRecall, K::Boolean>("boAllowGuildReCall"),
    Column<&THumRecord::groupRecallTime, K::Word>("wGroupRcallTime"),
    Column<&THumRecord::bodyLuck, K::Float>("dBodyLuck"),
    Column<&THumRecord::allowGroupReCall, K::Boolean>("boAllowGroupReCall"),
    Column<&THumRecord::expRate, K::Integer>("nEXPRATE"),
    Column<&THumRecord::expTime, K::Integer>("nExpTime"),
    Column<&THumRecord::lastOutStatus, K::Integer>("btLastOutStatus"),
    Column<&THumRecord::masterCount, K::Integer>("wMasterCount"),
    Column<&THumRecord::status, K::Integer>("btStatus"),
    Column<&THumRecord::unknow, K::BlobMessage>("UnKnow"),
    Column<&THumRecord::questflag, K::BlobBytes>("QuestFlag"),
    Column<&THumRecord::humItems, K::BlobMessage>("HumItems"),
    Column<&THumRecord::bagItems, K::BlobMessage>("BagItems"),
    Column<&THumRecord::humMagics, K::BlobMessage>("HumMagics"),
    Column<&THumRecord::storageItems, K::BlobMessage>("StorageItems"),
    Column<&THumRecord::humTitles, K::BlobBytes>("HumTitles"),
    Column<&THumRecord::winExp, K::WidenedInteger>("n_WinExp"),
    Column<&THumRecord::usesItemTick, K::WidenedInteger>("n_UsesItemTick"),
    Column<&THumRecord::nReserved, K::Integer>("nReserved"),
    Column<&THumRecord::nReserved1, K::Integer>("nReserved1"),
    Column<&THumRecord::nReserved2, K::Integer>("nReserved2"),
    Column<&THumRecord::nReserved3, K::Integer>("nReserved3"),
    Column<&THumRecord::n_Reserved, K::Integer>("n_Reserved"),
    Column<&THumRecord::n_Reserved1, K::Integer>("n_Reserved1"),
    Column<&THumRecord::n_Reserved2, K::Integer>("n_Reserved2"),
    Column<&THumRecord::n_Reserved3, K::Integer>("n_Reserved3"),
    Column<&THumRecord::boReserved, K::Boolean>("boReserved"),
    Column<&THumRecord::boReserved1, K::Boolean>("boReserved1"),
    Column<&THumRecord::boReserved2, K::Boolean>("boReserved2"),
    Column<&THumRecord::boReserved3, K::Boolean>("boReserved3"),
    Column<&THumRecord::m_GiveDate, K::Integer>("m_GiveDate"),
    Column<&THumRecord::exp68, K::Integer>("Exp68"),
    Column<&THumRecord::maxExp68, K::Integer>("MaxExp68"),
    Column<&THumRecord::expSkill69, K::Integer>("nExpSkill69"),
    Column<&THumRecord::humPulses, K::BlobBytes>("HumPulses"),
    Column<&THumRecord::batterMagicOrder, K::BlobMessage>("BatterMagicOrder"),
    Column<&THumRecord::memberType, K::Integer>("btMemberType"),
    Column<&THumRecord::memberLevel, K::Integer>("btMemberLevel"),
    Column<&THumRecord::humVarData, K::BlobBytes>("m_nVarData"),
    Column<&THumRecord::allowDeal, K::Boolean>("boAllowDeal"),
    Column<&THumRecord::allowGuild, K::Boolean>("boAllowGuild"),
    Column<&THumRecord::allowRealive, K::Boolean>("boAllowReAlive"),
    Column<&THumRecord::showFashion, K::Boolean>("boShowFashion"),
    Column<&THumRecord::nation, K::Byte>("btNation"),
    Column<&THumRecord::nTotalAbil, K::Integer>("nTotalAbil"),
    Column<&THumRecord::nMinPrimaryAbil, K::Integer>("nMinPrimaryAbil"),
    Column<&THumRecord::nMaxPrimaryAbil, K::Integer>("nMaxPrimaryAbil"),
    Column<&THumRecord::binData1, K::BlobMessage>("BinData1"),
    Column<&THumRecord::bagSpace, K::Integer>("nBagSpace"),
    Column<&THumRecord::storageSpace, K::Integer>("nStorageSpace"),
    Column<&THumRecord::bigStorageSpace, K::Integer>("nBigStorageSpace"),
    Column<&THumRecord::defValue, K::Text>("sDefValue"),
    Column<&THumRecord::bigStorageItems, K::BlobMessage>("BigStorageItems"),
    Column<&THumRecord::relation, K::BlobMessage>("Relation"),
    Column<&THumRecord::stallData, K::BlobMessage>("StallData"),
    Column<&THumRecord::mail, K::BlobMessage>("Mail"),
};

// The column names match, one for one, the eleven placeholders of the insert-or-update statement
// in AddOrSetServerData, so BindColumns fills every one of them; openTime and mergeTime are
// DateTime, so a zero member is written as NULL.
constexpr std::array kServerColumns{
    Column<&TServerData::serverId, K::Integer>("serverId"),
    Column<&TServerData::serverName, K::Text>("serverName"),
    Column<&TServerData::openTime, K::DateTime>("openTime"),
    Column<&TServerData::mergeTime, K::DateTime>("mergeTime"),
    Column<&TServerData::globalG, K::Text>("globalG"),
    Column<&TServerData::globalA, K::Text>("globalA"),
    Column<&TServerData::defVar, K::Text>("defVar"),
    Column<&TServerData::itemStore, K::BlobMessage>("itemStore"),
    Column<&TServerData::GlobalMail, K::BlobMessage>("globalMail"),
    Column<&TServerData::itemNumber, K::LargeInt>("itemNumber"),
    Column<&TServerData::lottery, K::Text>("lotteryInfo"),
};

// Read row by row in LoadServerGuilds and bound per guild in SaveServerGuilds; guildId is the
// 64-bit value GuildRowExists looks up after each guild is written.
constexpr std::array kGuildColumns{
    Column<&TGuildData::guildId, K::LargeInt>("guildId"),
    Column<&TGuildData::serverId, K::Integer>("serverId"),
    Column<&TGuildData::name, K::Text>("name"),
    Column<&TGuildData::buildPoint, K::Integer>("buildPoint"),
    Column<&TGuildData::aurae, K::Integer>("aurae"),
    Column<&TGuildData::stability, K::Integer>("stability"),
    Column<&TGuildData::flourishing, K::Integer>("flourishing"),
    Column<&TGuildData::maxMemeber, K::Integer>("maxMemeber"),
    Column<&TGuildData::IsOpenGuildFountain, K::Boolean>("isOpenGuildFountain"),
    Column<&TGuildData::guildFountain, K::Integer>("guildFountain"),
    Column<&TGuildData::defVar, K::Text>("defVar"),
    Column<&TGuildData::guildText, K::Text>("guildText"),
};

// Columns the save statement names but the record does not carry: an insert
// leaves them NULL, and an update must keep what the row holds.
const QLatin1String kUnmappedAssignments[] = {
    QLatin1String("HumNGMagics=VALUES(HumNGMagics)"),
    QLatin1String("HumBatterMagics=VALUES(HumBatterMagics)")};

// Day 0 of the day-count scale shared by ToDayCount and FromDayCount: a count of 1.5 is 1899-12-31
// 12:00.
const QDate kDayZero(1899, 12, 30);

constexpr qint64 kMsPerDay = 86'400'000;
// Day counts cover the years 1 to 9999.
constexpr qint64 kFirstDay = -693'593;  // 0001-01-01
// Exclusive bound: FromDayCount accepts a count only when its rounded milliseconds lie in
// [kFirstDay, kEndDay) days.
constexpr qint64 kEndDay = 2'958'466;   // 10000-01-01

}  // namespace

double ToDayCount(const QDateTime& when) {
    return static_cast<double>(kDayZero.daysTo(when.date())) +
           static_cast<double>(when.time().msecsSinceStartOfDay()) / kMsPerDay;
}

QDateTime FromDayCount(double days) {
    // Rounding to whole milliseconds absorbs the binary error of fractions such as 1/3 day.
    // 28799999.99... ms becomes 28800000, which is 08:00:00.000; a plain cast would truncate it to
    // 07:59:59.999.
    const double ms = std::round(days * kMsPerDay);
    // Both bounds are compared in milliseconds; each product stays below 2^53, so the doubles hold
    // them exactly.
    if (!(ms >= static_cast<double>(kFirstDay * kMsPerDay) &&
          ms < static_cast<double>(kEndDay * kMsPerDay))) {  // NaN fails both
        // Seventeen significant digits print the offending double precisely enough to tell it from
        // any other.
        throw std::range_error(
            QStringLiteral("The day count %1 is no date between 0001-01-01 and 9999-12-31")
                .arg(days, 0, 'g', 17)
                .toStdString());
    }
    // Exact, because the check above keeps the value far inside the qint64 range.
    const auto total = static_cast<qint64>(ms);
    // Floored: the time of day of a negative count runs forward from its date.
    qint64 wholeDays = total / kMsPerDay;
    qint64 msOfDay = total % kMsPerDay;
    // Division truncates toward zero. For -0.75 days (-64800000 ms) the quotient is 0 and the
    // remainder is -64800000; stepping back one day and adding a day's milliseconds gives day -1
    // at 21600000 ms, that is 1899-12-29 06:00.
    if (msOfDay < 0) {
        --wholeDays;
        msOfDay += kMsPerDay;
    }
    // msOfDay now lies in [0, 86400000), so the int cast and fromMSecsSinceStartOfDay stay in
    // range.
    return QDateTime(kDayZero.addDays(wholeDays),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(msOfDay)), Qt::UTC);
}

// When the blob has data, assign replaces the member's bytes outright rather than appending to
// them.
void ReadBlobBytes(records::TBytes& bytes, const db::TUniField& field) {
    const QByteArray blob = field.AsBytes();
    if (!blob.isEmpty()) {
        bytes.assign(blob.begin(), blob.end());
    }
}

void BindBlobBytes(db::TUniParam param, const records::TBytes& bytes) {
    // The length comes from the vector and not from a terminator, so zero bytes inside the data
    // are kept.
    param.SetBlobData(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size())));
}

void ReadBlobMessage(records::TAbstractProtoBufClass& message, const db::TUniField& field) {
    const QByteArray blob = field.AsBytes();
    if (!blob.isEmpty()) {
        // The blob's own buffer and length go to LoadFromMem; the length is narrowed to 32 bits.
        message.LoadFromMem(blob.constData(), static_cast<std::int32_t>(blob.size()));
    }
}

void BindBlobMessage(db::TUniParam param, const records::TAbstractProtoBufClass& message) {
    // Serialises the message and binds the bytes through BindBlobBytes, the same path byte columns
    // take.
    BindBlobBytes(param, message.SaveToBytes());
}

// Finds the character by name within this engine's server, FServerID; the serverName argument is
// not used. Returns false when no row matches; otherwise it reads the row the query stands on
// after Open.
bool TVarnDBEngine::GetHumData(const QString& /*serverName*/, const QString& chrName,
                               THumRecord& humanRcd) {
    const QString sql =
        QStringLiteral("SELECT * FROM %1 WHERE serverId=:serverId AND sChrName=:ChrName")
            .arg(FDBManager->QuoteIfNeeded(PlayerTableName()));
    // Any std::exception from preparing, binding, opening or reading is rethrown as
    // std::runtime_error with the rejoined statement text appended. The log then shows which query
    // failed, but the original exception type is lost.
    try {
        const auto query = FDBManager->CreateQuery(sql);
        query->ParamByName(QStringLiteral("serverId")).SetAsInteger(FServerID);
        query->ParamByName(QStringLiteral("ChrName")).SetAsString(chrName);
        query->Open();
        if (query->RecordCount() == 0) {
            return false;
        }
        RecordToHumDataInfo(*query, humanRcd);
        return true;
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string(error.what()) + " , " +
                                 JoinSQLLines(sql.split(QLatin1Char('\n'))).toStdString());
    }
}

void TVarnDBEngine::RecordToHumDataInfo(const db::TUniQuery& source, THumRecord& dest) const {
    // Each mapped column is fetched by name, so the order of columns in the result does not
    // matter.
    ReadColumns(kHumColumns, source, dest);
}

// Builds the save statement from the loaded lines in FSavePlayerSql and binds every mapped column
// from the record.
bool TVarnDBEngine::AddOrSetHumData(const THumRecord& humanRcd) {
    QStringList lines = FSavePlayerSql;
    // Precondition: the loaded text has at least two lines, and the second holds only the table
    // name, which is replaced here.
    lines[1] = PlayerTableName();
    // A line is dropped when it contains either assignment anywhere, so each assignment must sit
    // on a line of its own, or whatever shares that line is lost too.
    lines.removeIf([](const QString& line) {
        return std::any_of(std::begin(kUnmappedAssignments), std::end(kUnmappedAssignments),
                           [&line](QLatin1String assignment) { return line.contains(assignment); });
    });
    const auto query = FDBManager->CreateQuery(JoinSQLLines(lines));
    // One parameter per kHumColumns entry, named like its column, so the statement text must use
    // exactly those names; dCreateDate and dUpdateDate are UpdateTime and get the current time.
    BindColumns(kHumColumns, *query, humanRcd);
    query->ParamByName(QStringLiteral("dataVersion")).SetAsInteger(1);
    query->Execute();
    // The server counts 1 for an insert, 2 for an update and 0 when the row
    // already held these values (a second save within the same second):
    // every one of them leaves the character saved.
    return query->RowsAffected() >= 0;
}

// Reads the server row if there is one, then loads guilds in every case; the guild query has no
// serverId filter, so serverData receives every row of the guild table.
bool TVarnDBEngine::GetServerData(std::int32_t serverId, TServerData& serverData) {
    bool found = false;
    {
        // The inner scope releases the server query before LoadServerGuilds creates its own.
        const auto query = FDBManager->CreateQuery(
            QStringLiteral("SELECT * FROM %1 WHERE serverId=:serverId").arg(ServerTableName()));
        query->ParamByName(QStringLiteral("serverId")).SetAsInteger(serverId);
        query->Open();
        if (query->RecordCount() > 0) {
            // Moves to the first row explicitly; only that row is read when several match.
            query->First();
            RecordToServerData(*query, serverData);
            found = true;
        }
    }
    LoadServerGuilds(serverData);
    return found;
}

void TVarnDBEngine::RecordToServerData(const db::TUniQuery& query, TServerData& serverData) const {
    ReadColumns(kServerColumns, query, serverData);
}

void TVarnDBEngine::ServerDataToParams(db::TUniQuery& query, const TServerData& serverData) const {
    BindColumns(kServerColumns, query, serverData);
}

void TVarnDBEngine::LoadServerGuilds(TServerData& serverData) {
    // Walks all guild rows from First until Eof. Each row is read into a freshly constructed
    // TGuildData, so no value carries over from the previous row.
    const auto query =
        FDBManager->CreateQuery(QStringLiteral("SELECT * FROM %1").arg(GuildTableName()));
    query->Open();
    for (query->First(); !query->Eof(); query->Next()) {
        TGuildData guild;
        ReadColumns(kGuildColumns, *query, guild);
        serverData.guilds.guildsList.Add(std::move(guild));
    }
}

bool TVarnDBEngine::AddOrSetServerData(const TServerData& serverData) {
    // One transaction, and an insert-or-update of the listed columns instead
    // of delete-then-insert: a failure can never leave the server without its
    // row, and mergedServers (which guards against merging a server twice)
    // is kept.
    FDBManager->BeginTran();
    // Building, binding and executing the statement, the guild saves and the commit all sit inside
    // the try, so a failure in any guild also undoes the server row.
    try {
        const auto query = FDBManager->CreateQuery(
            QStringLiteral(
                "INSERT INTO %1 (serverId,serverName,openTime,mergeTime,globalG,globalA,defVar,"
                "itemStore,globalMail,itemNumber,lotteryInfo) VALUES(:serverId,:serverName,"
                ":openTime,:mergeTime,:globalG,:globalA,:defVar,:itemStore,:globalMail,"
                ":itemNumber,:lotteryInfo) ON DUPLICATE KEY UPDATE serverName=VALUES(serverName),"
                "openTime=VALUES(openTime),mergeTime=VALUES(mergeTime),globalG=VALUES(globalG),"
                "globalA=VALUES(globalA),defVar=VALUES(defVar),itemStore=VALUES(itemStore),"
                "globalMail=VALUES(globalMail),itemNumber=VALUES(itemNumber),"
                "lotteryInfo=VALUES(lotteryInfo)")
                .arg(ServerTableName()));
        // Fills the eleven placeholders through kServerColumns.
        ServerDataToParams(*query, serverData);
        query->Execute();
        // Runs after the server row, in the same transaction; an exception from any guild aborts
        // both.
        SaveServerGuilds(serverData);
        FDBManager->CommitTran();
    } catch (...) {
        // The save's own error is the one to report; a rollback that fails
        // as well (a lost connection) leaves the undoing to the server.
        try {
            FDBManager->RollbackTran();
        } catch (const std::exception&) {
        }
        // Rethrows the original exception unchanged, whatever its type.
        throw;
    }
    // Reached only after a commit; every failure leaves by exception, so the result is never
    // false.
    return true;
}

void TVarnDBEngine::SaveServerGuilds(const TServerData& serverData) {
    // Every %s in the loaded guild statement becomes the guild table name, once for all guilds; a
    // separate query is then prepared and run for each guild.
    const QString sql = JoinSQLLines(FSaveGuildSql).replace(QLatin1String("%s"), GuildTableName());
    for (const TGuildData& guild : serverData.guilds.guildsList) {
        const auto query = FDBManager->CreateQuery(sql);
        BindColumns(kGuildColumns, *query, guild);
        query->Execute();
        // The statement updates the row of whichever key clashes: a new guild
        // named like another one would overwrite that guild and leave no row
        // of its own. The server checks the guild id first, so the guild's own
        // row exists exactly when the statement wrote to it.
        if (!GuildRowExists(guild.guildId)) {
            // Thrown inside AddOrSetServerData's transaction, so the server row and the guilds
            // already written are rolled back with it.
            throw db::EDBError("Duplicate entry '" + guild.name + "' for key 'name'");
        }
    }
}

// Runs SELECT 1 for the id; any matching row makes RecordCount at least 1.
bool TVarnDBEngine::GuildRowExists(std::int64_t guildId) {
    const auto query = FDBManager->CreateQuery(
        QStringLiteral("SELECT 1 FROM %1 WHERE guildId=:guildId").arg(GuildTableName()));
    query->ParamByName(QStringLiteral("guildId")).SetAsLargeInt(guildId);
    query->Open();
    return query->RecordCount() > 0;
}

}  // namespace olvek::gamedb
