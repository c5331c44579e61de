// The SQLite manager on files in a temporary folder.

#include "db/uDBEngine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace olvek::db {
namespace {

// Each test gets a fresh temporary folder in FFolder, so no database file outlives the test.
class SQLiteManager : public ::testing::Test {
protected:
    // A database file two folders below the temporary folder, which do not
    // exist yet.
    QString DatabasePath() const { return FFolder.filePath("data/game/game.db"); }
    // Only the path and the password reach the factory; host, user and port are passed empty or
    // zero, which the SQLite manager accepts.
    std::unique_ptr<TDBManager> Connect(const QString& password = {}) {
        return CreateDBManager("sqlite", {}, DatabasePath(), {}, password, 0);
    }

    // Removed with its contents when the fixture is destroyed, after each test's manager has
    // already gone out of scope.
    QTemporaryDir FFolder;
};

TEST_F(SQLiteManager, ConnectCreatesTheFolderAndTheFile) {
    const auto db = Connect();
    // The "sqlite" provider yields the SQLite manager subclass.
    EXPECT_NE(dynamic_cast<TSQLiteDBManager*>(db.get()), nullptr);
    EXPECT_TRUE(db->Connected());
    // A table is written before the file check, so the check holds whether the file appears at
    // connect time or at the first write.
    db->ExecSQL("CREATE TABLE t (a int)");
    EXPECT_TRUE(QFileInfo::exists(DatabasePath()));
    // Both database calls answer true for any name, since the file itself is the database.
    EXPECT_TRUE(db->ContainDataBase("any name"));
    EXPECT_TRUE(db->CreateDataBase("any name"));
    // Table lookup ignores case: the table was created as lowercase t.
    EXPECT_TRUE(db->ContainTable("T"));
}

TEST_F(SQLiteManager, AnEncryptionKeyIsRefusedBeforeAnythingIsWritten) {
    try {
        // Any password makes the factory throw, with its provider prefix and a message that
        // mentions encryption.
        Connect("secret");
        FAIL() << "opened without the key";
    } catch (const EDBError& error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.startsWith(QStringLiteral("创建数据库对象:[sqlite] 错误 , ")));
        EXPECT_TRUE(message.contains("encrypt")) << error.what();
    }
    // The refusal comes before the folders are made, so not even data/ exists.
    EXPECT_FALSE(QFileInfo::exists(FFolder.filePath("data")));
}

TEST_F(SQLiteManager, UpdateTableAddsMissingColumnsAndChangesNone) {
    const auto db = Connect();
    db->ExecSQL("CREATE TABLE t (a int, b varchar(4))");
    TuDBTable table("t");
    // "A" matches the existing column "a" without regard to case and is not altered, though its
    // kind differs.
    table.AddField("A", uftString, 10);  // another kind: left as it is
    table.AddField("b", uftString, 4);
    table.AddField("c", uftBigInt, 0);
    table.AddField("d", uftString, 6);
    // True because c and d were missing; the stored SQL shows them appended with quoted names, and
    // the string column gets NOCASE.
    EXPECT_TRUE(db->UpdateTable(table));
    EXPECT_EQ(db->GetFields("t"), (QStringList{"a", "b", "c", "d"}));
    QStringList sql;
    db->QueryValues("SELECT sql FROM sqlite_master WHERE name = 't'", sql);
    EXPECT_EQ(
        sql.value(0),
        "CREATE TABLE t (a int, b varchar(4), \"c\" bigint, \"d\" varchar(6) COLLATE NOCASE)");
    // A second run finds every column and reports no change.
    EXPECT_FALSE(db->UpdateTable(table));
}

TEST_F(SQLiteManager, CreateTableFromADefinition) {
    const auto db = Connect();
    TuDBTable table("items");
    table.AddField("id", uftAutoInc, 0);
    table.AddField("name", uftString, 20);
    table.KeyField = "id";
    // AddOrUpdateTable creates the missing table; CreateTable on the existing one then returns
    // false rather than throwing.
    EXPECT_TRUE(db->AddOrUpdateTable(table));
    EXPECT_FALSE(db->CreateTable(table));
    // AUTOINCREMENT makes SQLite create sqlite_sequence, which GetTables leaves out.
    EXPECT_EQ(db->GetTables(), QStringList{"items"});  // not SQLite's own sqlite_sequence

    const auto insert = db->CreateQuery(db->InsertSQL(table));
    insert->ParamByName("name").SetAsString("Sword");
    insert->Execute();
    // The column compares without case, as the definition asked.
    const auto select = db->Query("SELECT id FROM items WHERE name = :name");
    select->ParamByName("name").SetAsString("SWORD");
    select->Open();
    EXPECT_EQ(select->RecordCount(), 1);
    EXPECT_EQ(select->FieldByName("id").AsInteger(), 1);
    // RecordCount still gives 1 after the cursor moves past the only row, so it counts every row,
    // not those left.
    select->Next();
    EXPECT_TRUE(select->Eof());
    EXPECT_EQ(select->RecordCount(), 1);
    EXPECT_TRUE(select->Eof());
}

}  // namespace
}  // namespace olvek::db
