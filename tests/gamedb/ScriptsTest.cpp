// The embedded table scripts: their bytes (byte-order mark, CR LF, the one
// table-name placeholder on its fixed line) and how the loader turns them
// into lines.

#include "gamedb/SqlResource.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringDecoder>

namespace olvek::gamedb {
namespace {

// The fixed head of each script. `placeholderLine` is the index of the line
// that holds the script's one "%s", or -1 for a script with a fixed table
// name; a null line is one the script is free to word as it likes.
struct TScriptHead {
    const char* name;
    const char* lines[3];
    int placeholderLine;
};

constexpr TScriptHead kScripts[] = {
    {"CREATE_PLAYER", {"CREATE TABLE ", "`%s`", "("}, 1},
    {"CREATE_GUILD", {"CREATE TABLE ", "`%s`", " ("}, 1},
    {"CREATE_MASTER", {"CREATE TABLE", "`%s`", "("}, 1},
    {"CREATE_LOG", {"CREATE TABLE ", "`%s`", "("}, 1},
    {"CREATE_SERVER", {"CREATE TABLE `servers` (", nullptr, nullptr}, -1},
    {"CREATE_DBVERSION", {"CREATE TABLE ", "`dbversion`", " ("}, -1},
    {"CREATE_MERGE_RENAME", {"CREATE TABLE IF NOT EXISTS", "%s", " ("}, 1},
    {"CREATE_ACCOUNT", {"CREATE TABLE `%s` (", nullptr, nullptr}, 0},
    {"SAVE_PLAYER", {"INSERT INTO", "   %s", "   ("}, 1},
    {"SAVE_GUILD", {"INSERT INTO", "%s", "VALUES"}, 1},
    {"SAVE_OFFLINE_EVENT", {"INSERT INTO", "`%s`", "("}, 1},
};

QByteArray RawBytes(const char* name) {
    QFile resource(QStringLiteral(":/sql/") + QLatin1String(name));
    if (!resource.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no resource " << name;
        return {};
    }
    return resource.readAll();
}

TEST(Scripts, AreUtf8WithByteOrderMarkAndCrLfLineEnds) {
    for (const TScriptHead& script : kScripts) {
        SCOPED_TRACE(script.name);
        const QByteArray bytes = RawBytes(script.name);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
        EXPECT_EQ(bytes.count('\r'), bytes.count("\r\n"));
        QStringDecoder utf8(QStringDecoder::Utf8);
        utf8.decode(bytes);
        EXPECT_FALSE(utf8.hasError()) << "not valid UTF-8";
        // One printf-style argument at most: the table name.
        EXPECT_EQ(bytes.count('%'), bytes.count("%s"));
        EXPECT_EQ(bytes.count("%s"), script.placeholderLine < 0 ? 0 : 1);
    }
}

TEST(Scripts, LoadWithoutMarkOrLineEndsAndKeepTheirHeads) {
    for (const TScriptHead& script : kScripts) {
        SCOPED_TRACE(script.name);
        const QStringList lines = LoadSQLResource(QLatin1String(script.name));
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.size(), RawBytes(script.name).count("\r\n"));
        for (int i = 0; i < 3; ++i) {
            if (script.lines[i] != nullptr) {
                EXPECT_EQ(lines[i], QString::fromUtf8(script.lines[i])) << "line " << i + 1;
            }
        }
        for (const QString& line : lines) {
            EXPECT_FALSE(line.contains(QChar(0xFEFF)) || line.contains(QLatin1Char('\r')) ||
                         line.contains(QLatin1Char('\n')))
                << line.toStdString();
        }
    }
}

TEST(Scripts, FormattingWithATableNameChangesOnlyThePlaceholder) {
    const QString name = QStringLiteral("players_65535");
    for (const TScriptHead& script : kScripts) {
        SCOPED_TRACE(script.name);
        const QStringList lines = LoadSQLResource(QLatin1String(script.name));
        const QStringList formatted =
            JoinSQLLines(lines).replace(QLatin1String("%s"), name).split(QStringLiteral("\r\n"));
        ASSERT_EQ(formatted.size(), lines.size() + 1);  // the text ends with a line end
        EXPECT_EQ(formatted.last(), QString());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString expected = lines[i];
            if (i == script.placeholderLine) {
                expected.replace(QLatin1String("%s"), name);
            }
            EXPECT_EQ(formatted[i], expected) << "line " << i + 1;
        }
    }
}

TEST(ScriptLoader, EndsLinesAtCrOrLfOrCrLfAndDropsOnlyTheMark) {
    EXPECT_EQ(LoadSQLResource(QStringLiteral("MIXED_ENDINGS")),
              (QStringList{"cr", "lf", "crlf", "", "last"}));
    EXPECT_EQ(LoadSQLResource(QStringLiteral("NO_BOM")), QStringList{"no bom"});
}

TEST(ScriptLoader, NamesTheMissingResource) {
    try {
        LoadSQLResource(QStringLiteral("CREATE_NOTHING"));
        FAIL() << "loaded a resource that does not exist";
    } catch (const EResourceNotFound& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String("CREATE_NOTHING")))
            << error.what();
    }
}

}  // namespace
}  // namespace olvek::gamedb
