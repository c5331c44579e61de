/*
 * Tests for the server configuration record, covering its XML document: what a fresh record saves,
 * how saved values load back, how each element's text is parsed, which broken or unusual documents
 * still load, and how streams and the partition's file are handled. Loaded builds a fresh record
 * from a fragment wrapped in a root element of a chosen name. Value reads one property by name, so
 * the parameterized cases can compare any property generically. kDefaultDocument is the byte-exact
 * reference that several tests compare a defaults-only record against.
 */
#include "config/ConfigError.h"
#include "config/uSrvConfigure.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace olvek::config {
namespace {

// The exact bytes a default record saves: CRLF line ends, one tab of indent, empty strings as
// self-closing elements, booleans as True/False and the job set as a bracketed comma list.
const char kDefaultDocument[] =
    "<TCustomDBSrvConfigure>\r\n"
    "\t<ServerName>数据中心</ServerName>\r\n"
    "\t<NetPassWord/>\r\n"
    "\t<ServerAddr>0.0.0.0</ServerAddr>\r\n"
    "\t<ServerPort>6000</ServerPort>\r\n"
    "\t<GateAddr>0.0.0.0</GateAddr>\r\n"
    "\t<GatePort>5100</GatePort>\r\n"
    "\t<IDServerAddr>127.0.0.1</IDServerAddr>\r\n"
    "\t<IDServerPort>5600</IDServerPort>\r\n"
    "\t<DBProvider/>\r\n"
    "\t<DBServer/>\r\n"
    "\t<DBDataBase/>\r\n"
    "\t<DBUserName/>\r\n"
    "\t<DBPassword/>\r\n"
    "\t<DBPort>0</DBPort>\r\n"
    "\t<HumNameUniq>True</HumNameUniq>\r\n"
    "\t<Attack>False</Attack>\r\n"
    "\t<Minimize>True</Minimize>\r\n"
    "\t<RandomCode>False</RandomCode>\r\n"
    "\t<NoCanResDelChr>True</NoCanResDelChr>\r\n"
    "\t<EnableDelMinLvl>True</EnableDelMinLvl>\r\n"
    "\t<DelMinLvl>7</DelMinLvl>\r\n"
    "\t<ViewHackMsg>False</ViewHackMsg>\r\n"
    "\t<DynamicIPMode>False</DynamicIPMode>\r\n"
    "\t<MaxChrCount>5</MaxChrCount>\r\n"
    "\t<GateConfFileName>.\\!ServerInfo.txt</GateConfFileName>\r\n"
    "\t<ServerIPConfFileNmae>.\\!AddrTable.txt</ServerIPConfFileNmae>\r\n"
    "\t<GateIDConfFileName>.\\SelectID.txt</GateIDConfFileName>\r\n"
    "\t<ChrJobs>[cjWAR,cjMAG,cjDAO,cjCIK,cjARCHER,cjShaman]</ChrJobs>\r\n"
    "\t<AutoSort>True</AutoSort>\r\n"
    "\t<SortClass>0</SortClass>\r\n"
    "\t<SortHour>0</SortHour>\r\n"
    "\t<SortMinute>30</SortMinute>\r\n"
    "\t<SortLevel>30</SortLevel>\r\n"
    "\t<SortCount>100</SortCount>\r\n"
    "\t<SortGold>0</SortGold>\r\n"
    "\t<SortTotalAbil>0</SortTotalAbil>\r\n"
    "\t<SortAbil>0</SortAbil>\r\n"
    "\t<SortDisciple>0</SortDisciple>\r\n"
    "\t<SortGameGoldOrder>False</SortGameGoldOrder>\r\n"
    "\t<DisableChrLatinAndNumber>False</DisableChrLatinAndNumber>\r\n"
    "\t<DisableChrLatin>False</DisableChrLatin>\r\n"
    "\t<DisableChrNumber>False</DisableChrNumber>\r\n"
    "\t<ServerID>1</ServerID>\r\n"
    "</TCustomDBSrvConfigure>\r\n";

// A fresh record loaded from a document holding `elements` under its root.
TCustomDBSrvConfigure Loaded(const QByteArray& elements,
                             const QByteArray& root = "TCustomDBSrvConfigure") {
    TCustomDBSrvConfigure config;
    // The root name is a parameter so a test can show that loading does not check it.
    config.LoadFromBytes("<" + root + ">" + elements + "</" + root + ">");
    return config;
}

TPropertyValue Value(const TCustomDBSrvConfigure& config, const char* name) {
    // Dereferences without a check, so every name passed in must be a property the record has.
    return *config.GetProperty(QString::fromLatin1(name));
}

TEST(SrvConfigureTest, DefaultDocumentIsByteExact) {
    const TCustomDBSrvConfigure config;
    // Byte equality also pins down element order, spelling and escaping.
    EXPECT_EQ(config.SaveToBytes(), QByteArray(kDefaultDocument));
    // 45 line ends: the root's opening line, 43 element lines and the root's closing line.
    EXPECT_EQ(config.SaveToBytes().count("\r\n"), 45);
}

// Each value is chosen to exercise one writer or reader rule: markup characters that must be
// escaped, a negative number, blanks around the text, an empty job set and a CRLF inside a value.
TEST(SrvConfigureTest, SavedValuesLoadBackEqual) {
    TCustomDBSrvConfigure written;
    written.SetDBServer(QStringLiteral("db.example & <co>"));
    written.SetDBPassword(QStringLiteral("a'b\"c"));
    written.SetDBPort(-3306);
    written.SetServerID(7);
    written.SetProperty(QStringLiteral("ServerName"), QStringLiteral("  名字  "));
    written.SetProperty(QStringLiteral("ChrJobs"), TChrJobs{});
    written.SetProperty(QStringLiteral("NetPassWord"), QStringLiteral("line1\r\nline2"));

    TCustomDBSrvConfigure read;
    read.LoadFromBytes(written.SaveToBytes());
    for (const TProperty& property : written.Properties()) {
        SCOPED_TRACE(property.name);
        const QString name = QLatin1String(property.name);
        // These two properties come back changed on purpose: surrounding blanks are trimmed on
        // load, and CRLF inside a value reads back as LF.
        if (name == QLatin1String("ServerName")) {
            EXPECT_EQ(Value(read, property.name), TPropertyValue(QStringLiteral("名字")));
        } else if (name == QLatin1String("NetPassWord")) {
            EXPECT_EQ(Value(read, property.name), TPropertyValue(QStringLiteral("line1\nline2")));
        } else {
            EXPECT_EQ(Value(read, property.name), Value(written, property.name));
        }
    }
    // The saved text escapes &, <, > and both quote characters with named entities.
    EXPECT_TRUE(written.SaveToBytes().contains("<DBServer>db.example &amp; &lt;co&gt;</DBServer>"));
    EXPECT_TRUE(written.SaveToBytes().contains("<DBPassword>a&apos;b&quot;c</DBPassword>"));
    EXPECT_TRUE(written.SaveToBytes().contains("<ChrJobs>[]</ChrJobs>"));
    // HumTable is derived from ServerID rather than stored, so ServerID 7 gives "players_7".
    EXPECT_EQ(read.HumTable(), QStringLiteral("players_7"));
}

// LoadDefault keeps the database connection settings and DisableChrLatin as they were, while
// ServerID returns to its default of 1.
TEST(SrvConfigureTest, LoadDefaultLeavesDatabaseSettingsAlone) {
    TCustomDBSrvConfigure config;
    config.SetDBServer(QStringLiteral("host"));
    config.SetDBPort(3306);
    config.SetServerID(9);
    config.SetProperty(QStringLiteral("DisableChrLatin"), true);
    config.LoadDefault();
    EXPECT_EQ(config.DBServer(), QStringLiteral("host"));
    EXPECT_EQ(config.DBPort(), 3306);
    EXPECT_EQ(Value(config, "DisableChrLatin"), TPropertyValue(true));
    EXPECT_EQ(config.ServerID(), 1);
}

struct ReadCase {
    const char* name;
    QByteArray elements;
    const char* property;
    TPropertyValue expected;
};

class SrvConfigureReadTest : public testing::TestWithParam<ReadCase> {};

// Each case loads a one-element fragment into a fresh record, so every other property keeps its
// default, and compares a single property.
TEST_P(SrvConfigureReadTest, ReadsByTheRules) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(Value(Loaded(c.elements), c.property), c.expected);
}

using J = TChrJob;
// Builds the expected set with Include, the same way a parsed job list is built, so equality
// compares membership only.
TChrJobs Jobs(std::initializer_list<TChrJob> jobs) {
    TChrJobs set;
    for (TChrJob job : jobs) {
        set.Include(job);
    }
    return set;
}

// Integers: missing, empty, non-numeric, out-of-range or internally blank text yields 0, while
// ServerID falls back to 1; outer blanks are trimmed; "$" and "0x" mean hex. Booleans match
// case-insensitively, and unknown text keeps the prior value. Jobs split on commas, empty pieces
// are skipped, a piece with a leading blank is dropped, and names match case-insensitively.
// MaxChrCount below 2 becomes 2. Element names match case-insensitively and the first duplicate
// wins. Only the five named entities are decoded, once. Nested child text is ignored, and HumTable
// is never read.
INSTANTIATE_TEST_SUITE_P(
    Cases, SrvConfigureReadTest,
    testing::Values(
        ReadCase{"MissingServerId", "<DBPort>1</DBPort>", "ServerID", std::int32_t{1}},
        ReadCase{"MissingPort", "<ServerID>4</ServerID>", "DBPort", std::int32_t{0}},
        ReadCase{"EmptyPort", "<DBPort></DBPort>", "DBPort", std::int32_t{0}},
        ReadCase{"EmptyFormPort", "<DBPort/>", "DBPort", std::int32_t{0}},
        ReadCase{"JunkPort", "<DBPort>x</DBPort>", "DBPort", std::int32_t{0}},
        ReadCase{"SpacedPort", "<DBPort> \t3306\r\n </DBPort>", "DBPort", std::int32_t{3306}},
        ReadCase{"DollarHex", "<DBPort>$FF</DBPort>", "DBPort", std::int32_t{255}},
        ReadCase{"ZeroXHex", "<DBPort>0x1f</DBPort>", "DBPort", std::int32_t{31}},
        ReadCase{"Negative", "<DBPort>-12</DBPort>", "DBPort", std::int32_t{-12}},
        ReadCase{"Minimum", "<DBPort>-2147483648</DBPort>", "DBPort", std::int32_t{INT32_MIN}},
        ReadCase{"OutOfRange", "<DBPort>2147483648</DBPort>", "DBPort", std::int32_t{0}},
        ReadCase{"InnerBlank", "<DBPort>33 06</DBPort>", "DBPort", std::int32_t{0}},
        ReadCase{"BoolCapitals", "<Attack>TRUE</Attack>", "Attack", true},
        ReadCase{"BoolJunkKeeps", "<HumNameUniq>no</HumNameUniq>", "HumNameUniq", true},
        ReadCase{"BoolFalse", "<HumNameUniq>false</HumNameUniq>", "HumNameUniq", false},
        ReadCase{"Jobs", "<ChrJobs>[cjMAG,cjDAO]</ChrJobs>", "ChrJobs", Jobs({J::cjMAG, J::cjDAO})},
        ReadCase{"JobsEmptyPiece", "<ChrJobs>[,cjMAG]</ChrJobs>", "ChrJobs", Jobs({J::cjMAG})},
        ReadCase{"JobsBlankPiece", "<ChrJobs>[cjMAG, cjDAO]</ChrJobs>", "ChrJobs",
                 Jobs({J::cjMAG})},
        ReadCase{"JobsCase", "<ChrJobs>[CJSHAMAN]</ChrJobs>", "ChrJobs", Jobs({J::cjShaman})},
        ReadCase{"JobsBrackets", "<ChrJobs>[]</ChrJobs>", "ChrJobs", Jobs({})},
        ReadCase{"JobsEmptyElement", "<ChrJobs/>", "ChrJobs", Jobs({})},
        ReadCase{"MaxChrZero", "<MaxChrCount>0</MaxChrCount>", "MaxChrCount", std::int32_t{2}},
        ReadCase{"MaxChrOne", "<MaxChrCount>1</MaxChrCount>", "MaxChrCount", std::int32_t{2}},
        ReadCase{"LowerCaseName", "<dbserver>h</dbserver>", "DBServer", QStringLiteral("h")},
        ReadCase{"FirstOfTwo", "<DBServer>a</DBServer><DBServer>b</DBServer>", "DBServer",
                 QStringLiteral("a")},
        ReadCase{"NamedEntities", "<DBServer>&amp;&lt;&gt;&quot;&apos;&amp;lt;</DBServer>",
                 "DBServer", QStringLiteral("&<>\"'&lt;")},
        ReadCase{"NumericReferenceStays", "<DBServer>a&#38;b&#x26;</DBServer>", "DBServer",
                 QStringLiteral("a&#38;b&#x26;")},
        ReadCase{"Trimmed", "<DBServer>  host \t</DBServer>", "DBServer", QStringLiteral("host")},
        ReadCase{"CrLfInValue", "<DBServer>a\r\nb</DBServer>", "DBServer", QStringLiteral("a\nb")},
        ReadCase{"NestedIgnored", "<DBServer>a<x>b</x></DBServer>", "DBServer",
                 QStringLiteral("a")},
        ReadCase{"HumTableIgnored", "<HumTable>t</HumTable><ServerID>3</ServerID>", "HumTable",
                 QStringLiteral("players_3")}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Loading accepts any root name, a UTF-8 byte order mark with an XML declaration, and UTF-16 text
// that starts with the FF FE mark.
TEST(SrvConfigureTest, DocumentShapesThatStillLoad) {
    EXPECT_EQ(Loaded("<ServerID>3</ServerID>", "Other").ServerID(), 3);

    TCustomDBSrvConfigure withDeclaration;
    withDeclaration.LoadFromBytes(
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<R><ServerID>4</ServerID></R>");
    EXPECT_EQ(withDeclaration.ServerID(), 4);

    const QString text = QStringLiteral("<R><DBServer>主机</DBServer></R>");
    QByteArray utf16("\xFF\xFE");
    // Appends the string's raw UTF-16 code units after the byte order mark; size times 2 is the
    // byte length.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    TCustomDBSrvConfigure wide;
    wide.LoadFromBytes(utf16);
    EXPECT_EQ(wide.DBServer(), QStringLiteral("主机"));

    // Malformed: what parsed before the fault is applied, the rest keeps its value.
    TCustomDBSrvConfigure broken;
    // The doubled "<" is where parsing fails: ServerID before it is applied, and DBServer and
    // DBPort after it keep their defaults.
    broken.LoadFromBytes("<R><ServerID>6</ServerID><<DBServer>h</DBServer><DBPort>12</DBP");
    EXPECT_EQ(broken.ServerID(), 6);
    EXPECT_EQ(broken.DBServer(), QString());
    EXPECT_EQ(broken.DBPort(), 0);

    // Empty, blank-only and non-XML input leave every property at its default, so the record saves
    // the reference document unchanged.
    for (const QByteArray& nothing : {QByteArray(), QByteArray("   "), QByteArray("junk")}) {
        TCustomDBSrvConfigure untouched;
        untouched.LoadFromBytes(nothing);
        EXPECT_EQ(untouched.SaveToBytes(), QByteArray(kDefaultDocument));
    }
}

TEST(SrvConfigureTest, StreamsAtTheirPosition) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    buffer.write("xx");
    // Saving writes at the buffer's current position, after the two bytes already written, and
    // leaves those bytes in place.
    TCustomDBSrvConfigure().SaveToStream(&buffer);
    EXPECT_EQ(buffer.data().mid(2), QByteArray(kDefaultDocument));
    // The write left the position at the end, so it must move back to where the document starts
    // before loading.
    buffer.seek(2);
    TCustomDBSrvConfigure config;
    config.SetServerID(5);
    config.LoadFromStream(&buffer);
    // ServerID returns to 1 because the loaded document carries that value, which replaces the 5
    // set just before.
    EXPECT_EQ(config.ServerID(), 1);

    // No device: nothing is written, and nothing is loaded or reset.
    config.SetServerID(5);
    const QByteArray document = config.SaveToBytes();
    // With a null device both calls do nothing, so the saved document stays identical.
    config.SaveToStream(nullptr);
    config.LoadFromStream(nullptr);
    EXPECT_EQ(config.SaveToBytes(), document);
}

TEST(SrvConfigureTest, MissingFileIsCreatedWithDefaults) {
    QTemporaryDir partition;
    ASSERT_TRUE(QDir(partition.path()).mkdir(QStringLiteral("Trel200")));
    // The folder argument ends with a slash, and the resulting name is the folder followed by
    // Trel200/DBConfig.xml.
    const QString fileName = PartitionConfigFileName(partition.path() + QLatin1Char('/'));
    EXPECT_EQ(fileName, partition.path() + QStringLiteral("/Trel200/DBConfig.xml"));

    TCustomDBSrvConfigure config;
    // The file does not exist yet: loading keeps the defaults and writes the default document to
    // that path.
    config.LoadFromXMLFile(fileName);
    EXPECT_EQ(config.ServerID(), 1);
    EXPECT_EQ(config.DBPort(), 0);
    EXPECT_TRUE(config.DBServer().isEmpty());
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(kDefaultDocument));
}

// Without the Trel200 folder, loading throws EConfigError whose message names the file, and
// creates neither the folder nor the file.
TEST(SrvConfigureTest, FolderWithoutTrel200RaisesAndCreatesNothing) {
    QTemporaryDir partition;
    const QString fileName = PartitionConfigFileName(partition.path() + QLatin1Char('/'));
    TCustomDBSrvConfigure config;
    try {
        config.LoadFromXMLFile(fileName);
        FAIL() << "expected EConfigError";
    } catch (const EConfigError& error) {
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf(fileName), -1) << error.what();
    }
    EXPECT_TRUE(QDir(partition.path()).isEmpty());
}

TEST(SrvConfigureTest, UnreadableFileRaises) {
    QTemporaryDir partition;
    const QString fileName = partition.path() + QStringLiteral("/DBConfig.xml");
    // A directory stands at the file's path, so the path exists but cannot be read as a file, and
    // loading must throw.
    ASSERT_TRUE(QDir(partition.path()).mkdir(QStringLiteral("DBConfig.xml")));
    TCustomDBSrvConfigure config;
    EXPECT_THROW(config.LoadFromXMLFile(fileName), EConfigError);
}

}  // namespace
}  // namespace olvek::config
