/*
 * Checks the bytes RenamesCsv produces: a UTF-8 byte order mark, a header, CRLF row ends, and
 * fields quoted only when they hold a quote, comma or line break, with inner quotes doubled. Other
 * text, formula-like or control characters included, is written unchanged.
 */
#include "merge/record/RenamesCsv.h"

#include <gtest/gtest.h>

namespace olvek::merge {
namespace {

TEST(RenamesCsvTest, BomHeaderCrLfAndQuotingAsRfc4180) {
    struct Case {
        QString name;
        QByteArray field;
    };
    const Case cases[] = {
        {QStringLiteral("plain"), "plain"},
        {QStringLiteral("O\"Neil"), "\"O\"\"Neil\""},
        {QStringLiteral("a,b"), "\"a,b\""},
        {QStringLiteral("line\r\nbreak"), "\"line\r\nbreak\""},
        {QStringLiteral("lf\nonly"), "\"lf\nonly\""},
        {QStringLiteral("back`quote"), "back`quote"},
        {QStringLiteral("东方不败"), "\xE4\xB8\x9C\xE6\x96\xB9\xE4\xB8\x8D\xE8\xB4\xA5"},
        {QStringLiteral("=1+1"), "=1+1"},  // exactly as stored, never altered
        {QString(QChar(0x01)) + QChar(0x1A), "\x01\x1A"},
        {QString(), ""},
    };
    QList<TRenameRecord> renames;
    QByteArray expected("\xEF\xBB\xBFsrcServerId,targetServerId,type,src,target,isUUID\r\n");
    for (const Case& c : cases) {
        renames.append({2, 5, c.name, QStringLiteral("S2.x"), TRenameType::ChrName, false});
        // A ChrName record writes type 2 and isUUID 0.
        expected += "2,5,2," + c.field + ",S2.x,0\r\n";
    }
    renames.append({3, 5, QStringLiteral("bob"), QStringLiteral("ABCDEF0123456789ABCDEF0123456789"),
                    TRenameType::Account, true});
    // An Account record writes type 1, and isUUID true writes 1.
    expected += "3,5,1,bob,ABCDEF0123456789ABCDEF0123456789,1\r\n";
    EXPECT_EQ(RenamesCsv(renames), expected);
    // An empty list still yields the byte order mark and the header.
    EXPECT_EQ(RenamesCsv({}),
              QByteArray("\xEF\xBB\xBFsrcServerId,targetServerId,type,src,target,isUUID\r\n"));
}

}  // namespace
}  // namespace olvek::merge
