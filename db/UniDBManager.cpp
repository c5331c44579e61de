// The database manager on the driver layer: connecting, handing out queries,
// and the liveness check that keeps a long-lived connection usable.

#include "db/uDBEngine.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace olvek::db {

namespace {

// One liveness probe per this many milliseconds at most.
constexpr std::uint32_t kCheckInterval = 10000;

std::uint32_t SystemTickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The cheapest statement of each dialect, indexed by TuDBType.
constexpr std::array<const char*, 4> kProbeSQL{
    nullptr,
    "SELECT name FROM sqlite_master limit 0,1",
    "select now()",
    "select getdate()",
};

// Column types per field type (rows, indexed by TuFieldType) and dialect
// (columns: SQLite, MySQL, SQL Server). %1 takes the size.
struct TColumnTypes {
    const char* sqlite;
    const char* mysql;
    const char* mssql;
};
constexpr std::array<TColumnTypes, 9> kColumnTypes{{
    {"INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL", "int not null auto_increment UNIQUE",
     "int identity(0,1)"},
    {"varchar(%1)", "varchar(%1)", "varchar(%1)"},
    {"boolean", "tinyint(1)", "bit"},
    {"int", "int", "int"},
    {"float", "float", "float"},
    {"datetime", "datetime", "datetime"},
    {"binary", "mediumblob", "image"},
    {"bigint", "bigint", "bigint"},
    {"text", "longtext", "text"},
}};

}  // namespace

TUniDBManager::TUniDBManager()
    : FConnection(std::make_unique<TUniConnection>()), FTickSource(SystemTickCount) {}

TUniDBManager::~TUniDBManager() = default;

bool TUniDBManager::Connected() const {
    return FConnection->Connected();
}

// Qt has neither a login prompt nor connection pooling to switch; the other
// settings go to the connection as they are.
void TUniDBManager::Connect(const QString& provider, const QString& server, const QString& dataBase,
                            const QString& userName, const QString& password, std::int32_t port) {
    TDBManager::Connect(provider, server, dataBase, userName, password, port);
    FConnection->SetProviderName(provider);
    FConnection->SetServer(server);
    FConnection->SetPort(port);
    FConnection->SetDatabase(dataBase);
    FConnection->SetUserName(userName);
    FConnection->SetPassword(password);
    FConnection->SetTls(Tls());
    SetSpecificOptions();
    FConnection->Open();
}

QString TUniDBManager::FieldTypeSQL(const TuFieldDef& field) const {
    const TuDataProperties& props = field.DataProperties;
    if (props.DataType >= kColumnTypes.size()) {
        return {};
    }
    const TColumnTypes& types = kColumnTypes[props.DataType];
    const char* type = nullptr;
    switch (DBType()) {
        case udtSQLite:
            type = types.sqlite;
            break;
        case udtMySQL:
            type = types.mysql;
            break;
        case udtMSSQL:
            type = types.mssql;
            break;
        case udtUnkown:
            return {};
    }
    QString sql = QString::fromLatin1(type);
    if (props.DataType == uftString) {
        sql = sql.arg(props.Size);
        if (DBType() == udtSQLite && props.NoCase) {
            sql += QStringLiteral(" COLLATE NOCASE");
        }
    }
    return sql;
}

bool TUniDBManager::CreateDataBase(const QString& dataBase) {
    if (ContainDataBase(dataBase)) {
        return false;
    }
    ExecSQL(QStringLiteral("create database ") + dataBase);
    return true;
}

std::unique_ptr<TUniQuery> TUniDBManager::CreateQuery(const QString& sqlText) {
    CheckConnection();
    auto query = std::make_unique<TUniQuery>(*FConnection);
    query->SetSQL(sqlText);
    return query;
}

std::unique_ptr<TUniQuery> TUniDBManager::Query(const QString& sqlText) {
    return CreateQuery(sqlText);
}

std::unique_ptr<TUniTable> TUniDBManager::OpenTable(const QString& tableName) {
    CheckConnection();
    auto table = std::make_unique<TUniTable>(*FConnection);
    table->SetTableName(tableName);
    table->Open();
    return table;
}

int TUniDBManager::ExecSQL(const QString& sqlText) {
    const std::unique_ptr<TUniQuery> query = CreateQuery(sqlText);
    query->Execute();
    return query->RowsAffected();
}

QStringList TUniDBManager::GetTables() {
    CheckConnection();
    return FConnection->GetTableNames();
}

bool TUniDBManager::ContainTable(const QString& tableName) {
    const QStringList tables = GetTables();
    return std::any_of(tables.begin(), tables.end(),
                       [&](const QString& name) { return SameText(name, tableName); });
}

bool TUniDBManager::ContainDataBase(const QString& dataBase) {
    const QStringList dataBases = FConnection->GetDatabaseNames();
    return std::any_of(dataBases.begin(), dataBases.end(),
                       [&](const QString& name) { return SameText(name, dataBase); });
}

void TUniDBManager::BeginTran() {
    CheckConnection();
    FConnection->StartTransaction();
    FInTransaction = true;
}

void TUniDBManager::CommitTran() {
    FInTransaction = false;
    FConnection->Commit();
}

void TUniDBManager::RollbackTran() {
    FInTransaction = false;
    FConnection->Rollback();
}

// The tick arithmetic wraps like the 32-bit system tick: the difference is
// right across the wrap as well.
void TUniDBManager::CheckConnection() {
    if (static_cast<std::uint32_t>(FTickSource() - FLastCheckTick) < kCheckInterval) {
        return;
    }
    const char* probeSQL = kProbeSQL[DBType()];
    if (probeSQL == nullptr) {
        return;
    }
    bool failed = false;
    try {
        TUniQuery probe(*FConnection);
        probe.SetSQL(QString::fromLatin1(probeSQL));
        probe.Open();
    } catch (const std::exception&) {
        failed = true;
    }
    FLastCheckTick = FTickSource();
    // A reconnect inside a transaction would hide the loss: the server has
    // rolled the transaction back, and the statements after it would
    // autocommit on the new session. The next statement fails instead, as
    // on a manager that never reconnects.
    if (failed && !FInTransaction && Reconnects()) {
        FConnection->Close();
        try {
            FConnection->Open();
        } catch (const std::exception&) {
            // The next statement reports why: the connection stays closed.
        }
    }
}

}  // namespace olvek::db
