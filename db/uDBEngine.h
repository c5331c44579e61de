#pragma once

// The database manager: one object per connection, the single gateway of the
// program to a database. TDBManager is dialect-neutral; TUniDBManager runs it
// on the driver layer (TUniConnection, TUniQuery, TUniTable); the three
// dialect classes supply quotes, column types and connection options.

#include "db/EDBError.h"
#include "db/TableDefs.h"
#include "db/TlsSettings.h"
#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "db/uDBTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace olvek::db {

class TDBManager {
public:
    TDBManager() = default;
    virtual ~TDBManager() = default;
    TDBManager(const TDBManager&) = delete;
    TDBManager& operator=(const TDBManager&) = delete;

    const QString& Name() const { return FName; }
    // The provider name exactly as passed to Connect ("Mysql", "MySQL", ...).
    const QString& Provider() const { return FProvider; }
    std::int32_t Port() const { return FPort; }
    // The database name; for SQLite the path of the database file.
    const QString& DataBase() const { return FDataBase; }
    const QString& UserName() const { return FUserName; }
    const QString& Server() const { return FServer; }
    TuDBType DBType() const { return FDBType; }

    virtual bool Connected() const { return false; }
    // Stores the settings and sets DBType from the provider; EDBError
    // "Unkown database type." for a provider of no known dialect.
    virtual void Connect(const QString& provider, const QString& server, const QString& dataBase,
                         const QString& userName, const QString& password, std::int32_t port);

    virtual char LeftQuoteChar() const { return '\0'; }
    virtual char RightQuoteChar() const { return '\0'; }

    // Statement texts built from a table definition.
    virtual QString FieldTypeSQL(const TuFieldDef& field) const;
    virtual QString CreateTableSQL(const TuDBTable& table) const;
    virtual QString SelectByKeySQL(const TuDBTable& table) const;
    virtual QString SelectAllSQL(const TuDBTable& table) const;
    virtual QString DeleteByKeySQL(const TuDBTable& table) const;
    virtual QString UpdateByKeySQL(const TuDBTable& table) const;
    virtual QString InsertSQL(const TuDBTable& table) const;
    virtual QString AddFieldSQL(const TuDBTable& table, const TuFieldDef& field) const = 0;
    virtual QString DropFieldSQL(const TuDBTable& table, const TuFieldDef& field) const = 0;
    virtual QString AlterFieldSQL(const TuDBTable& table, const TuFieldDef& field) const = 0;

    // Creates the database unless it exists; false when it existed.
    virtual bool CreateDataBase(const QString& dataBase) = 0;
    // Whether the password was changed; the base changes nothing.
    virtual bool ChangePassWord(const QString& newPassword);
    // Creates the table when the database has none of that name; an
    // existing table is left as it is.
    virtual void UpdateTableStructIfNeed(const TuDBTable& table);

    // A query for the text, unopened, owned by the caller. Passes the
    // liveness check first. CreateQuery and Query are the same.
    virtual std::unique_ptr<TUniQuery> CreateQuery(const QString& sqlText) = 0;
    virtual std::unique_ptr<TUniQuery> Query(const QString& sqlText) = 0;
    // The opened table, owned by the caller.
    virtual std::unique_ptr<TUniTable> OpenTable(const QString& tableName) = 0;
    // Runs a statement; returns the rows it affected. Driver errors raise.
    virtual int ExecSQL(const QString& sqlText) = 0;
    // Whether the connected database has the table, ASCII case ignored.
    virtual bool ContainTable(const QString& tableName) = 0;
    // The tables of the connected database, bare names.
    virtual QStringList GetTables() = 0;
    // Whether the server has the database, ASCII case ignored.
    virtual bool ContainDataBase(const QString& dataBase) = 0;
    // Passes the liveness check first, like CreateQuery.
    virtual void BeginTran() = 0;
    // Both end the transaction, whether or not they succeed.
    virtual void CommitTran() = 0;
    virtual void RollbackTran() = 0;
    // At most one probe per ten seconds; reconnects after a failed probe,
    // except inside a transaction, whose lost connection is never replaced:
    // its statements fail with the driver's error until it ends. Never
    // raises.
    virtual void CheckConnection() = 0;

    // Whether a connection that failed its probe is opened anew; on by
    // default. A user whose session holds what a new one would not have
    // (locks, user variables, session settings) turns it off: a lost
    // connection then fails every statement after it.
    void SetReconnect(bool reconnect) { FReconnect = reconnect; }
    bool Reconnects() const { return FReconnect; }

    // How a MySQL connection uses TLS; set before Connect.
    void SetTls(const TTlsSettings& tls) { FTls = tls; }
    const TTlsSettings& Tls() const { return FTls; }

    // Appends the first column of every row of the statement to `values`
    // (NULL as an empty text); existing entries stay.
    void QueryValues(const QString& sqlText, QStringList& values);
    // The name between the dialect's quote characters, whatever it holds.
    QString QuoteIfNeeded(const QString& name) const;

    // Creates the table; false (nothing run) when it has no name or exists.
    bool CreateTable(const TuDBTable& table);
    // Adds missing columns and re-types differing ones, never dropping one.
    // Returns whether a statement ran.
    bool UpdateTable(const TuDBTable& table);
    // UpdateTable when the table exists, else CreateTable; false without a
    // table name.
    bool AddOrUpdateTable(const TuDBTable& table);
    // The column names of the table, in order.
    QStringList GetFields(const QString& tableName);
    void DropTable(const QString& tableName);

protected:
    const QString& Password() const { return FPassword; }
    void SetDBType(TuDBType type) { FDBType = type; }
    // The fields the database reports for the table, from a query that
    // yields no rows.
    QList<TUniFieldDef> DescribeTable(const QString& tableName, const QString& condition);

private:
    QString FName;
    QString FProvider;
    std::int32_t FPort = 0;
    QString FDataBase;
    QString FUserName;
    QString FPassword;
    QString FServer;
    TuDBType FDBType = udtUnkown;
    bool FReconnect = true;
    TTlsSettings FTls;
};

// A manager on the driver layer. It owns its connection.
class TUniDBManager : public TDBManager {
public:
    // Milliseconds since some fixed moment, wrapping at 2^32 (like the
    // system's tick count).
    using TTickSource = std::function<std::uint32_t()>;

    TUniDBManager();
    ~TUniDBManager() override;

    bool Connected() const override;
    // Configures the connection, applies the dialect's options and opens it;
    // the driver's error when it cannot.
    void Connect(const QString& provider, const QString& server, const QString& dataBase,
                 const QString& userName, const QString& password, std::int32_t port) override;

    QString FieldTypeSQL(const TuFieldDef& field) const override;

    bool CreateDataBase(const QString& dataBase) override;
    std::unique_ptr<TUniQuery> CreateQuery(const QString& sqlText) override;
    std::unique_ptr<TUniQuery> Query(const QString& sqlText) override;
    std::unique_ptr<TUniTable> OpenTable(const QString& tableName) override;
    int ExecSQL(const QString& sqlText) override;
    bool ContainTable(const QString& tableName) override;
    QStringList GetTables() override;
    bool ContainDataBase(const QString& dataBase) override;
    void BeginTran() override;
    void CommitTran() override;
    void RollbackTran() override;
    void CheckConnection() override;

    // The tick of the last completed liveness check; 0 before the first.
    std::uint32_t LastCheckTick() const { return FLastCheckTick; }
    // Between a successful BeginTran and the CommitTran or RollbackTran.
    bool InTransaction() const { return FInTransaction; }
    // Replaces the system tick count, so the ten-second rule can be tested
    // without waiting.
    void SetTickSource(TTickSource tickSource) { FTickSource = std::move(tickSource); }

protected:
    // The dialect's connection options; the base sets none.
    virtual void SetSpecificOptions() {}
    TUniConnection& Connection() const { return *FConnection; }

private:
    std::unique_ptr<TUniConnection> FConnection;
    std::uint32_t FLastCheckTick = 0;
    bool FInTransaction = false;
    TTickSource FTickSource;
};

class TSQLiteDBManager final : public TUniDBManager {
public:
    TSQLiteDBManager();

    char LeftQuoteChar() const override { return '"'; }
    char RightQuoteChar() const override { return '"'; }
    QString AddFieldSQL(const TuDBTable& table, const TuFieldDef& field) const override;
    // SQLite cannot drop or re-type a column: both texts are empty.
    QString DropFieldSQL(const TuDBTable& table, const TuFieldDef& field) const override;
    QString AlterFieldSQL(const TuDBTable& table, const TuFieldDef& field) const override;

    // The database file is created on connect: always true.
    bool CreateDataBase(const QString& dataBase) override;
    bool ContainDataBase(const QString& dataBase) override;
    // Qt's SQLite driver cannot encrypt: EDBError while connected, false
    // otherwise.
    bool ChangePassWord(const QString& newPassword) override;

protected:
    // Creates the database file's folder; refuses an encryption key.
    void SetSpecificOptions() override;
};

class TMySQLDBManager final : public TUniDBManager {
public:
    TMySQLDBManager();

    char LeftQuoteChar() const override { return '`'; }
    char RightQuoteChar() const override { return '`'; }
    QString AddFieldSQL(const TuDBTable& table, const TuFieldDef& field) const override;
    QString DropFieldSQL(const TuDBTable& table, const TuFieldDef& field) const override;
    QString AlterFieldSQL(const TuDBTable& table, const TuFieldDef& field) const override;

protected:
    // utf8mb4 and a strict sql_mode on every connect and reconnect.
    void SetSpecificOptions() override;
};

class TMSSQLDBManager final : public TUniDBManager {
public:
    TMSSQLDBManager();

    char LeftQuoteChar() const override { return '['; }
    char RightQuoteChar() const override { return ']'; }
    QString AddFieldSQL(const TuDBTable& table, const TuFieldDef& field) const override;
    QString DropFieldSQL(const TuDBTable& table, const TuFieldDef& field) const override;
    QString AlterFieldSQL(const TuDBTable& table, const TuFieldDef& field) const override;
};

// Makes the manager of the provider's dialect ("SQLite", "MySQL", "SQL
// Server", any letter case) and connects it, a MySQL connection with `tls`.
// Any failure raises EDBError "创建数据库对象:[<provider>] 错误 , <reason>"
// and leaves no manager.
std::unique_ptr<TDBManager> CreateDBManager(const QString& provider, const QString& server,
                                            const QString& dataBase, const QString& userName,
                                            const QString& password, std::int32_t port,
                                            const TTlsSettings& tls = {});

}  // namespace olvek::db
