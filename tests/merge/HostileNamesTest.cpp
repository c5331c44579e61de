// Names and database names that break naively built statements: each merges
// with the name carried unchanged, or renamed by the rules when its new name
// could not be stored.
#include "merge/run/MergeRun.h"
#include "merge/sql/Quoting.h"
#include "tests/merge/MergeFixture.h"

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

class HostileNamesTest : public testing::Test {
protected:
    void SetUp() override {
        // A back-quote and a hyphen in both database names.
        scene =
            test::BuildMergeScene(fixture, QStringLiteral("ma`in-db"), QStringLiteral("s`ub-db"));
        frontEnd.mainFolder = scene.mainFolder;
        frontEnd.subFolders = {scene.subFolders[1]};  // sub 3, in its own database
    }
    QString Table(const QString& db, const char* table) {
        return QualifiedTableName(db, QLatin1String(table));
    }

    test::TestPartitions fixture;
    test::TMergeScene scene;
    test::TRecordingFrontEnd frontEnd;
};

TEST_F(HostileNamesTest, NamesAreCarriedUnchanged) {
    const QStringList names{
        QStringLiteral("a'b"),
        QStringLiteral("c\\d"),
        QStringLiteral("50%_x"),
        QStringLiteral("back`tick"),
        QStringLiteral("new\nline"),
        QStringLiteral("x%1y%2"),
        QStringLiteral("ctl") + QChar(0x01) + QChar(0x1A),
        QString(QStringLiteral("nul")) + QChar(0),
    };
    qint64 id = 0;
    for (const QString& name : names) {
        ++id;
        fixture.AddCharacter(scene.main, 50000000100 + id, QStringLiteral("alice"), name, 1);
        fixture.AddCharacter(scene.sub3, 30000000100 + id, QStringLiteral("carol"), name, 1);
    }
    fixture.AddGuild(scene.main, 50000000100, QStringLiteral("g'\\`%"));
    fixture.AddGuild(scene.sub3, 30000000100, QStringLiteral("g'\\`%"));

    ASSERT_EQ(TMergeRun(frontEnd, frontEnd.Request()).Run().outcome, TRunOutcome::Success)
        << frontEnd.lines.join('\n').toStdString();

    // Read back as hex, so nothing is lost in the comparison either.
    const auto hex = [](const QString& text) {
        return QString::fromLatin1(text.toUtf8().toHex().toUpper());
    };
    QStringList expected;
    for (const QString& name : names) {
        expected << hex(QStringLiteral("S3.") + name).left(28);  // 14 characters, all one byte
    }
    expected.sort();
    QStringList renamed = fixture.Values(
        scene.mainDb,
        QStringLiteral(
            "SELECT HEX(sChrName) FROM %1 WHERE playerId > 30000000100 AND playerId < 40000000000")
            .arg(Table(scene.mainDb, "players_5")));
    renamed.sort();
    EXPECT_EQ(renamed, expected);
    // The rename log holds the same old and new names, byte for byte.
    EXPECT_EQ(fixture.Value(
                  scene.mainDb,
                  QStringLiteral("SELECT COUNT(*) FROM %1 r JOIN %2 p ON BINARY p.sChrName = "
                                 "BINARY r.target WHERE r.type = 2 AND p.playerId > 30000000100 "
                                 "AND p.playerId < 40000000000")
                      .arg(Table(scene.mainDb, "merge_rename"), Table(scene.mainDb, "players_5"))),
              QString::number(names.size()));
    EXPECT_EQ(fixture.Value(scene.mainDb,
                            QStringLiteral("SELECT HEX(name) FROM %1 WHERE guildId = 30000000100")
                                .arg(Table(scene.mainDb, "guilds_5"))),
              hex(QStringLiteral("S3.g'\\`%")));
}

TEST_F(HostileNamesTest, NewNameBeyondTheColumnBecomesAUUIDName) {
    // A clashing guild name at the column's full width: "S3." and the name
    // would not fit, so the name takes the next step of the rules.
    const QString full(32, QChar(0x5929));
    fixture.AddGuild(scene.main, 50000000100, full);
    fixture.AddGuild(scene.sub3, 30000000100, full);

    ASSERT_EQ(TMergeRun(frontEnd, frontEnd.Request()).Run().outcome, TRunOutcome::Success)
        << frontEnd.lines.join('\n').toStdString();
    const QStringList logged = fixture.FirstRow(
        scene.mainDb,
        QStringLiteral("SELECT target, isUUID FROM %1 WHERE type = 3 AND src = %2 COLLATE "
                       "utf8mb4_unicode_ci")
            .arg(Table(scene.mainDb, "merge_rename"), test::SqlQuoted(full)));
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0].size(), 32);
    EXPECT_EQ(logged[1], QStringLiteral("1"));
    EXPECT_EQ(fixture.Value(scene.mainDb,
                            QStringLiteral("SELECT name FROM %1 WHERE guildId = 30000000100")
                                .arg(Table(scene.mainDb, "guilds_5"))),
              logged[0]);
}

}  // namespace
}  // namespace olvek::merge
