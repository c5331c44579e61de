/*
 * Tests the naming rules for accounts, characters and guilds, plus the rename log's quoting, UUID
 * and batch helpers. Each Choose* call gets a TNameSet, tests candidates against it and inserts
 * the one it picks, so the tests read the set afterwards to see that the choice was recorded. When
 * no candidate is free, a rule returns a name of 32 uppercase hex digits with isUUID set.
 * TExactNames keeps that set in memory and compares names exactly.
 */
#include "merge/names/RenameRules.h"
#include "merge/record/RenameLog.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

// Names compared exactly: the rules on their own. How the server compares
// names is the whole-run tests' business.
struct TExactNames : TNameSet {
    // Seeds the set with names already in use; by default it is empty.
    TExactNames(const QStringList& taken = {}) : names(taken.begin(), taken.end()) {}
    bool Contains(const QString& name) override { return names.contains(name); }
    void Insert(const QString& name) override { names.insert(name); }
    QSet<QString> names;
};

// Anchored so that only exactly 32 uppercase hex digits pass; lowercase or hyphenated forms fail.
bool IsUUIDName(const QString& name) {
    static const QRegularExpression kPattern(QStringLiteral("^[0-9A-F]{32}$"));
    return kPattern.match(name).hasMatch();
}

TEST(RenameRulesTest, AccountCandidates) {
    struct Case {
        const char* name;
        QStringList taken;
        const char* expected;
    };
    // Candidates append a suffix; names of 10 or more characters have their last character
    // replaced instead. The last three cases show that the suffix order has 'n' before 'm'.
    const Case cases[] = {
        {"abc", {}, "abc1"},
        {"abc", {"abc1"}, "abc2"},
        {"abcdefghi", {}, "abcdefghi1"},       // 9 characters grow to 10
        {"abcdefghij", {}, "abcdefghi1"},      // 10 keep their length
        {"abcdefghijkl", {}, "abcdefghijk1"},  // 12 too
        {"abc",
         {"abc1", "abc2", "abc3", "abc4", "abc5", "abc6", "abc7", "abc8", "abc9", "abca",
          "abcb", "abcc", "abcd", "abce", "abcf", "abcg", "abch", "abci", "abcj", "abck"},
         "abcl"},
        {"abc",
         {"abc1", "abc2", "abc3", "abc4", "abc5", "abc6", "abc7", "abc8", "abc9", "abca", "abcb",
          "abcc", "abcd", "abce", "abcf", "abcg", "abch", "abci", "abcj", "abck", "abcl"},
         "abcn"},
        {"abc",
         {"abc1", "abc2", "abc3", "abc4", "abc5", "abc6", "abc7", "abc8", "abc9", "abca", "abcb",
          "abcc", "abcd", "abce", "abcf", "abcg", "abch", "abci", "abcj", "abck", "abcl", "abcn"},
         "abcm"},
    };
    // Each case starts from its own set, so earlier choices never collide with later ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExactNames taken(c.taken);
        const TNewName chosen = ChooseAccountName(QString::fromUtf8(c.name), taken);
        EXPECT_EQ(chosen.name, QString::fromUtf8(c.expected));
        EXPECT_FALSE(chosen.isUUID);
        // The chosen name must join the set, or a later call could hand it out again.
        EXPECT_TRUE(taken.names.contains(chosen.name));
    }
}

TEST(RenameRulesTest, AccountAllSuffixesTakenGivesUUID) {
    TExactNames taken;
    for (const char suffix : std::string_view(kAccountSuffixes)) {
        taken.names.insert(QStringLiteral("abc") + QLatin1Char(suffix));
    }
    // Guards the setup: 35 distinct names mean every suffix is taken, so only the UUID fallback is
    // left.
    ASSERT_EQ(taken.names.size(), 35);
    const TNewName chosen = ChooseAccountName(QStringLiteral("abc"), taken);
    EXPECT_TRUE(chosen.isUUID);
    EXPECT_TRUE(IsUUIDName(chosen.name)) << chosen.name.toStdString();
    EXPECT_TRUE(taken.names.contains(chosen.name));
}

// Both names are cut to "abcdefghijk" plus a suffix. The first inserts "abcdefghijk1", so the
// second, sharing the set, moves on to "2".
TEST(RenameRulesTest, LongAccountsDifferingInLastCharacterGetDistinctNames) {
    TExactNames taken;
    EXPECT_EQ(ChooseAccountName(QStringLiteral("abcdefghijkX"), taken).name,
              QStringLiteral("abcdefghijk1"));
    EXPECT_EQ(ChooseAccountName(QStringLiteral("abcdefghijkY"), taken).name,
              QStringLiteral("abcdefghijk2"));
}

TEST(RenameRulesTest, CharacterCandidates) {
    TExactNames taken;
    // Character names get an "S<server>." prefix and are cut to 14 UTF-16 units.
    EXPECT_EQ(ChooseChrName(2, QStringLiteral("东方不败"), taken).name,
              QStringLiteral("S2.东方不败"));
    // 12 characters with "S2." make 15: cut to 14, losing the last character.
    EXPECT_EQ(ChooseChrName(2, QStringLiteral("abcdefghijkl"), taken).name,
              QStringLiteral("S2.abcdefghijk"));
    // "S12." is four characters: names of 11 or more are cut.
    EXPECT_EQ(ChooseChrName(12, QStringLiteral("abcdefghijk"), taken).name,
              QStringLiteral("S12.abcdefghij"));
    // A cut that would split a surrogate pair drops the whole character.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The emoji is two UTF-16 units: "S2." plus 10 plus 2 makes 15. A cut at 14 would split the
    // pair, so the emoji is dropped whole, leaving 13.
    const TNewName split = ChooseChrName(2, QStringLiteral("abcdefghij") + emoji, taken);
    EXPECT_EQ(split.name, QStringLiteral("S2.abcdefghij"));
    EXPECT_FALSE(split.isUUID);
}

// Character names have no suffixes to try: a single taken candidate goes straight to a UUID name.
TEST(RenameRulesTest, CharacterCandidateTakenGivesUUID) {
    TExactNames taken({QStringLiteral("S2.abc")});
    const TNewName chosen = ChooseChrName(2, QStringLiteral("abc"), taken);
    EXPECT_TRUE(chosen.isUUID);
    EXPECT_TRUE(IsUUIDName(chosen.name));

    // Equal cut candidates: the first gets it, the second a UUID name.
    TExactNames empty;
    // Both cut to "S2.abcdefghijk"; the first inserts it, so the second finds it taken.
    EXPECT_FALSE(ChooseChrName(2, QStringLiteral("abcdefghijkX"), empty).isUUID);
    EXPECT_TRUE(ChooseChrName(2, QStringLiteral("abcdefghijkY"), empty).isUUID);
}

TEST(RenameRulesTest, GuildCandidatesAreNotCut) {
    TExactNames taken({QStringLiteral("S3.taken")});
    EXPECT_EQ(ChooseGuildName(3, QStringLiteral("天下"), taken).name, QStringLiteral("S3.天下"));
    // 30 characters plus "S2." stay at 33 with no cut.
    EXPECT_EQ(ChooseGuildName(2, QString(30, QLatin1Char('g')), taken).name.size(), 33);
    EXPECT_TRUE(ChooseGuildName(3, QStringLiteral("taken"), taken).isUUID);
    // Chosen names join the taken ones, like character names.
    EXPECT_TRUE(taken.names.contains(QStringLiteral("S3.天下")));
    // The four are "S3.taken", "S3.天下", the 33-character name and the UUID.
    EXPECT_EQ(taken.names.size(), 4);
}

TEST(RenameLogTest, NamesAndQuoting) {
    // Quote and backslash are each escaped with a backslash inside single quotes.
    EXPECT_EQ(QuoteName(QStringLiteral("a'b\\c")), QStringLiteral("'a\\'b\\\\c'"));
    EXPECT_EQ(QuoteName(QStringLiteral("名字")), QStringLiteral("'名字'"));
    EXPECT_EQ(QualifiedTableName(QStringLiteral("d"), QStringLiteral("players_2")),
              QStringLiteral("`d`.`players_2`"));
    // A backtick inside an identifier is doubled.
    EXPECT_EQ(QualifiedTableName(QStringLiteral("we`ird-db"), QStringLiteral("t")),
              QStringLiteral("`we``ird-db`.`t`"));
    // The suffix goes inside the closing backtick; unquoted names just get it appended.
    EXPECT_EQ(AppendTableSuffix(QStringLiteral("`d`.`players_2`"), QStringLiteral("_temp")),
              QStringLiteral("`d`.`players_2_temp`"));
    EXPECT_EQ(AppendTableSuffix(QStringLiteral("players_2"), QStringLiteral("_temp")),
              QStringLiteral("players_2_temp"));
    const QString uuid = NewUUIDName();
    EXPECT_TRUE(IsUUIDName(uuid)) << uuid.toStdString();
    // Two calls must not repeat a name.
    EXPECT_NE(uuid, NewUUIDName());
}

TEST(RenameLogTest, BatchRules) {
    // Account loops send after 9,999 entries, then every 10,000.
    EXPECT_FALSE(AccountBatchDue(9998));
    EXPECT_TRUE(AccountBatchDue(9999));
    EXPECT_FALSE(AccountBatchDue(10000));
    EXPECT_TRUE(AccountBatchDue(19999));
    // Name loops send after 10,001 entries, then every 10,000.
    EXPECT_FALSE(NameBatchDue(1));
    // Unlike the account rule, reaching exactly 10,000 is not yet due.
    EXPECT_FALSE(NameBatchDue(10000));
    EXPECT_TRUE(NameBatchDue(10001));
    EXPECT_TRUE(NameBatchDue(20001));
}

}  // namespace
}  // namespace olvek::merge
