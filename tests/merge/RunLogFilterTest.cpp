/*
 * Checks the run log's stamped line format and its sink, the exact text of the character filter
 * built from delete options, and how spin-box text reads as a number.
 */
#include "merge/names/CharacterFilter.h"
#include "merge/record/RunLog.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

// A log line is the stamp in square brackets followed directly by the message, with no space
// between them. LogLineMessage strips only that leading stamp, so a message that itself starts
// with brackets comes back whole.
TEST(RunLogTest, LineIsStampFollowedByText) {
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QString line = FormatLogLine(when, QStringLiteral("开始检查参数设置..."));
    EXPECT_EQ(line, QStringLiteral("[2024-03-05 14:07:09]开始检查参数设置..."));
    EXPECT_EQ(LogLineMessage(line), QStringLiteral("开始检查参数设置..."));
    EXPECT_EQ(LogLineMessage(FormatLogLine(when, QStringLiteral("[异常] x"))),
              QStringLiteral("[异常] x"));
}

TEST(RunLogTest, AddLogHandsLinesToTheSinkInOrder) {
    QStringList lines;
    SetLogSink([&lines](const QString& line) { lines << line; });
    AddLog(QStringLiteral("一"));
    AddLog(QStringLiteral("二"));
    // Once the sink is cleared, AddLog drops its lines, so the third message is never recorded.
    SetLogSink(nullptr);
    AddLog(QStringLiteral("dropped"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("]一")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("]二")));
    // The stamp "[2024-03-05 14:07:09]" is 21 characters and the message is one more, giving 22,
    // so the stamp has a fixed width.
    EXPECT_EQ(lines[0].size(), 22);
}

struct FilterCase {
    const char* name;
    TDeleteOptions options;
    const char* expected;
};

class CharacterFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(CharacterFilterTest, BuildsExactText) {
    EXPECT_EQ(BuildCharacterFilter(GetParam().options, QDate(2024, 3, 5)),
              QString::fromUtf8(GetParam().expected));
}

// The expected texts imply defaults of level 45, relevel 0 and 90 idle days. 2024-03-05 minus 90
// days, across the leap February, is 2023-12-06; zero days gives the base date itself, and -2
// gives a date two days later. The level and idle clauses end in a space and are joined with " AND
// ", hence the double spaces. The flag clause has no trailing space.
INSTANTIATE_TEST_SUITE_P(
    Cases, CharacterFilterTest,
    testing::Values(
        FilterCase{"None", {}, ""},
        FilterCase{"LevelOnly", {.delBelowLevel = true}, "`nLevel` < 45 AND `btReLevel` < 0 "},
        FilterCase{"IdleOnly", {.delIdle = true}, "`dUpdateDate` < '2023-12-06 00:00:00' "},
        FilterCase{"IdleZeroDays",
                   {.delIdle = true, .loginDays = 0},
                   "`dUpdateDate` < '2024-03-05 00:00:00' "},
        FilterCase{"IdleNegative",
                   {.delIdle = true, .loginDays = -2},
                   "`dUpdateDate` < '2024-03-07 00:00:00' "},
        FilterCase{"FlagOnly", {.delFlagged = true}, "`boDeleted` = 1"},
        FilterCase{"NegativeLevel",
                   {.delBelowLevel = true, .level = -5, .relevel = -1},
                   "`nLevel` < -5 AND `btReLevel` < -1 "},
        FilterCase{"LevelAndFlag",
                   {.delBelowLevel = true, .delFlagged = true},
                   "`nLevel` < 45 AND `btReLevel` < 0  AND `boDeleted` = 1"},
        FilterCase{"All",
                   {.delBelowLevel = true, .delIdle = true, .delFlagged = true},
                   "`nLevel` < 45 AND `btReLevel` < 0  AND `dUpdateDate` < '2023-12-06 "
                   "00:00:00'  AND `boDeleted` = 1"}),
    [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

// Text that is not an integer, including an empty string, reads as 0.
TEST(SpinBoxValueTest, NonIntegerTextReadsZero) {
    EXPECT_EQ(SpinBoxValue(QStringLiteral("45")), 45);
    EXPECT_EQ(SpinBoxValue(QStringLiteral("-7")), -7);
    EXPECT_EQ(SpinBoxValue(QStringLiteral("abc")), 0);
    EXPECT_EQ(SpinBoxValue(QString()), 0);
}

}  // namespace
}  // namespace olvek::merge
