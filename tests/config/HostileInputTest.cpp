// Hostile configuration documents and stored passwords: each loads or decodes
// what it can, never raises and never crashes.

#include "config/uEDCode.h"
#include "config/uSrvConfigure.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

#include <gtest/gtest.h>

namespace olvek::config {
namespace {

// The DBServer expected from kSmallDocument. It is non-ASCII, so reading the document in the wrong
// encoding changes it.
const QString kServer = QStringLiteral("主机");

// The generator is seeded, so each case gets the same bytes on every run. bounded(256) yields 0 to
// 255, so any byte value can occur.
QByteArray Garbage(qsizetype size, quint32 seed) {
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

// `text` as UTF-16 in the given byte order, with or without a byte-order mark.
QByteArray Utf16(const QString& text, bool bigEndian, bool bom) {
    QByteArray bytes;
    // With a byte-order mark, U+FEFF comes first and is written in the same byte order as the
    // text.
    const QString marked = bom ? QChar(QChar::ByteOrderMark) + text : text;
    for (const QChar c : marked) {
        // Each UTF-16 code unit is split into its high and low byte, and big endian writes the
        // high byte first. For example, 'R' (0x0052) becomes 00 52 big endian and 52 00 little
        // endian.
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}

const QString kSmallDocument =
    QStringLiteral("<R><ServerID>7</ServerID><DBServer>主机</DBServer></R>");

// One parameter: a test name, the raw bytes to load, and the ServerID and DBServer expected
// afterwards.
struct HostileDocument {
    const char* name;
    QByteArray document;
    std::int32_t serverId;
    QString dbServer;
};

class HostileDocumentTest : public testing::TestWithParam<HostileDocument> {};

// Loading must not throw. A property with no usable element keeps its default, which these cases
// expect to be ServerID 1 and an empty DBServer.
TEST_P(HostileDocumentTest, LoadsWhatItCanWithoutRaising) {
    const HostileDocument& c = GetParam();
    TCustomDBSrvConfigure config;
    ASSERT_NO_THROW(config.LoadFromBytes(c.document));
    EXPECT_EQ(config.ServerID(), c.serverId);
    EXPECT_EQ(config.DBServer(), c.dbServer);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, HostileDocumentTest,
    testing::Values(
        HostileDocument{"BinaryGarbage", Garbage(4096, 1), 1, QString()},
        HostileDocument{"GarbageAfterElements",
                        "<R><ServerID>5</ServerID><DBServer>h</DBServer>" + Garbage(4096, 2), 5,
                        QStringLiteral("h")},
        // XML has no NUL character: the document ends at it.
        HostileDocument{"NulByteEndsTheDocument",
                        QByteArray("<R><DBServer>ab\0cd</DBServer><ServerID>5</ServerID></R>", 55),
                        1, QStringLiteral("ab")},
        HostileDocument{"Utf16LittleEndianWithBom", Utf16(kSmallDocument, false, true), 7, kServer},
        HostileDocument{"Utf16BigEndianWithBom", Utf16(kSmallDocument, true, true), 7, kServer},
        HostileDocument{"Utf16LittleEndianWithoutBom", Utf16(kSmallDocument, false, false), 7,
                        kServer},
        HostileDocument{"Utf16BigEndianWithoutBom", Utf16(kSmallDocument, true, false), 7, kServer},
        HostileDocument{
            "Utf16WithDeclaration",
            Utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + kSmallDocument,
                  false, true),
            7, kServer},
        HostileDocument{"Utf16CutInsideACharacter", Utf16(kSmallDocument, false, true).chopped(1),
                        7, kServer},
        // An encoding we do not know is read as UTF-8.
        HostileDocument{"UnknownEncodingDeclared",
                        "<?xml version=\"1.0\" encoding=\"X-NO-SUCH\"?>" + kSmallDocument.toUtf8(),
                        7, kServer},
        HostileDocument{"Latin1Declared",
                        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                        "<R><DBServer>caf\xE9</DBServer></R>",
                        1, QStringLiteral("café")},
        HostileDocument{"InvalidUtf8", "<R><DBServer>a\xFF\xC3</DBServer></R>", 1,
                        QStringLiteral("a\uFFFD\uFFFD")},
        // U+FEFF inside a value is a character of it, not a byte-order mark.
        HostileDocument{"ZeroWidthNoBreakSpaceLeadsAValue",
                        "<R><DBServer>\xEF\xBB\xBF h</DBServer></R>", 1,
                        QStringLiteral("\uFEFF h")},
        HostileDocument{"DeclarationCut", "<?xml version=\"1.0\" enc", 1, QString()},
        HostileDocument{"FirstOfTwoRoots",
                        "<R><ServerID>2</ServerID></R><R><ServerID>3</ServerID></R>", 2, QString()},
        // The first element counts even when it holds nothing.
        HostileDocument{"EmptyDuplicateFirst",
                        "<R><ServerID/><ServerID>5</ServerID><DBServer>a</DBServer>"
                        "<DBSERVER>b</DBSERVER></R>",
                        0, QStringLiteral("a")}),
    [](const testing::TestParamInfo<HostileDocument>& info) { return info.param.name; });

// A value different from `value`, of the same kind.
TPropertyValue Changed(const TPropertyValue& value, int seed) {
    // One overload per kind that TPropertyValue can hold. Text gets a suffix, a number is shifted
    // by 1000 plus the seed, a flag is inverted, and TChrJobs becomes 0b101.
    struct Visitor {
        int seed;
        TPropertyValue operator()(const QString& text) const {
            return text + QStringLiteral("改%1").arg(seed);
        }
        TPropertyValue operator()(std::int32_t number) const { return number + 1000 + seed; }
        TPropertyValue operator()(bool flag) const { return !flag; }
        TPropertyValue operator()(TChrJobs) const { return TChrJobs{0b101}; }
    };
    return std::visit(Visitor{seed}, value);
}

// Every cut of a document loads without raising: an element that ends before
// the cut is applied, one that starts after it leaves its property alone.
TEST(HostileDocumentTest, EveryTruncationAppliesTheWholeElementsBeforeIt) {
    const TCustomDBSrvConfigure defaults;
    TCustomDBSrvConfigure written;
    int seed = 0;
    // Properties without a setter are skipped. Each writable property gets a changed value, and
    // the seed grows by one for each property.
    for (const TProperty& property : written.Properties()) {
        if (property.set != nullptr) {
            property.set(written, Changed(property.get(written), ++seed));
        }
    }
    const QByteArray document = written.SaveToBytes();
    // The cut runs from 0 to the full size inclusive, so both the empty document and the whole
    // document are loaded.
    for (qsizetype cut = 0; cut <= document.size(); ++cut) {
        TCustomDBSrvConfigure read;
        read.LoadFromBytes(document.left(cut));
        for (const TProperty& property : read.Properties()) {
            if (property.set == nullptr) {
                continue;
            }
            // The property's element is found by a tab and its name in angle brackets, and end is
            // the "\r\n" that closes that line. This relies on SaveToBytes writing each property
            // on its own line. Cuts strictly between start and end are not checked.
            const qsizetype start = document.indexOf("\t<" + QByteArray(property.name) + ">");
            const qsizetype end = document.indexOf("\r\n", start);
            SCOPED_TRACE(testing::Message() << property.name << " cut at " << cut);
            if (cut >= end) {
                EXPECT_EQ(property.get(read), property.get(written));
            } else if (cut <= start) {
                EXPECT_EQ(property.get(read), property.get(defaults));
            }
        }
    }
}

TEST(HostileDocumentTest, EnormousElementsAreReadWhole) {
    // The unknown element holds kSize / 50 = 1,048,576 bytes, and DBServer holds 52,428,800. The
    // check shows that neither value is capped nor stops the reading.
    constexpr qsizetype kSize = 50 * 1024 * 1024;
    const QByteArray document = "<R><Unknown>" + QByteArray(kSize / 50, 'u') +
                                "</Unknown><DBServer>" + QByteArray(kSize, 'h') +
                                "</DBServer><ServerID>7</ServerID></R>";
    TCustomDBSrvConfigure config;
    config.LoadFromBytes(document);
    EXPECT_EQ(config.DBServer().size(), kSize);
    EXPECT_EQ(config.ServerID(), 7);
}

// The parser must not recurse per level: 100,000 levels would overflow the stack.
TEST(HostileDocumentTest, DeeplyNestedElementsAreIgnored) {
    // Elements nested inside R are not properties: the ServerID of 9 among them is ignored, and
    // DBServer keeps only "h", dropping the nested x. An unclosed nest after ServerID leaves its 5
    // in place. When the nest wraps the root, ServerID is no longer at property level, so the
    // default of 1 remains.
    constexpr int kDepth = 100'000;
    const QByteArray open = QByteArray("<a>").repeated(kDepth);
    const QByteArray close = QByteArray("</a>").repeated(kDepth);

    TCustomDBSrvConfigure config;
    config.LoadFromBytes("<R>" + open + "<ServerID>9</ServerID>" + close + "<DBServer>h" + open +
                         "x" + close + "</DBServer><ServerID>7</ServerID></R>");
    EXPECT_EQ(config.DBServer(), QStringLiteral("h"));
    EXPECT_EQ(config.ServerID(), 7);

    TCustomDBSrvConfigure unclosed;
    unclosed.LoadFromBytes("<R><ServerID>5</ServerID>" + open);
    EXPECT_EQ(unclosed.ServerID(), 5);

    TCustomDBSrvConfigure nestedRoot;
    nestedRoot.LoadFromBytes(open + "<ServerID>5</ServerID>" + close);
    EXPECT_EQ(nestedRoot.ServerID(), 1);
}

// Stored forms of every length up to a few groups, made of characters outside
// the Base64 alphabet (and a few inside it), decode to some text whose length
// fits the bytes they can hold.
TEST(HostilePasswordTest, AnyTextDecodesWithoutFailing) {
    // Each fill is repeated and then cut to every length from 0 to 48. The fills are a NUL byte,
    // high bytes, the URL-safe '-' and '_', whitespace, padding, alphabet characters, and the
    // UTF-8 bytes of é.
    const QByteArray fills[] = {
        QByteArray(1, '\0'), "\x80", "\xFF", "-_", " \r\n\t", "*", "==A", "A", "Zz9+/", "\xC3\xA9"};
    for (const QByteArray& fill : fills) {
        for (qsizetype length = 0; length <= 48; ++length) {
            QByteArray stored;
            while (stored.size() < length) {
                stored += fill;
            }
            stored.truncate(length);
            SCOPED_TRACE(testing::Message()
                         << "fill " << fill.toHex().constData() << " length " << length);
            QString password;
            ASSERT_NO_THROW(password = DecodeDBPassword(stored));
            // Each whole group of 4 characters holds 3 bytes, less the 8-byte nonce, and a
            // character needs 2 bytes. For example, length 20 gives 15 − 8 = 7, so at most 3
            // characters, while length 11 gives 6 − 8 < 0, so 0.
            const qsizetype payload = length / 4 * 3 - 8;
            EXPECT_LE(password.size(), payload > 0 ? payload / 2 : 0);
        }
    }
}

}  // namespace
}  // namespace olvek::config
