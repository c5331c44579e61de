// A sub-partition's rows are counted when its clashes are found and written
// afterwards: a row that reaches the source in between (a game server still
// writing) must fail the merge, never be brought unseen.
#include "merge/names/NameMerges.h"
#include "merge/record/RenameLog.h"
#include "merge/sql/ManagerDatabase.h"
#include "tests/merge/MergeFixture.h"
#include "tests/support/TestMySql.h"

#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

// Runs `slip` on the server just before the first statement that starts
// with `head`.
class TSlippingDatabase : public test::TRecordingDatabase {
public:
    TSlippingDatabase(TMergeDatabase& inner, QString head, QString slip)
        : TRecordingDatabase(inner),
          inner_(inner),
          head_(std::move(head)),
          slip_(std::move(slip)) {}

    qint64 ExecSQL(const QString& sql) override {
        if (!slip_.isEmpty() && sql.startsWith(head_)) {
            inner_.ExecSQL(std::exchange(slip_, QString()));
        }
        return TRecordingDatabase::ExecSQL(sql);
    }

private:
    TMergeDatabase& inner_;
    QString head_;
    QString slip_;
};

TEST(RenamedRows, ARowWrittenIntoTheSourceBeforeTheCopyFailsTheMerge) {
    test::TestPartitions fixture;
    const QString database = fixture.CreateDatabase();
    fixture.AddPartition(1, database);
    fixture.AddPartition(2, database);
    const auto table = [&](const char* name) {
        return QualifiedTableName(database, QLatin1String(name));
    };
    const test::MySqlServer& server = test::testMySqlServer();
    const auto manager = db::CreateDBManager(QStringLiteral("MySQL"), server.host, database,
                                             server.user, server.password, server.port);
    TManagerDatabase db(*manager);
    const QString renameTable = table("merge_rename");
    db.ExecSQL(QString(LoadMergeRenameScript()).replace(QLatin1String("%s"), renameTable));
    fixture.Exec(database, QStringLiteral("INSERT INTO %1 (playerId, serverId, sChrName) VALUES "
                                          "(200001, 2, 'amy'), (200002, 2, 'bob')")
                               .arg(table("players_2")));
    TSlippingDatabase slipping(
        db, QStringLiteral("INSERT INTO ") + table("players_1"),
        QStringLiteral("INSERT INTO %1 (playerId, serverId, sChrName) VALUES (200003, 2, 'cid')")
            .arg(table("players_2")));
    TMergeLedger ledger;
    try {
        MergePlayers(slipping, ledger, QString(), table("players_2"), table("players_1"),
                     renameTable, 2, 1);
        FAIL() << "the merge brought a row it had not seen";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("应为 2 行")))
            << error.what();
    }
}

}  // namespace
}  // namespace olvek::merge
