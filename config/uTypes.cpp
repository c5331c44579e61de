/*
 * Serializes any TuSerialObject to and from a flat XML document through its property table. Saving
 * writes one child element per writable property under a root named by ClassName, in table order,
 * with tabs and CR LF; loading parses with pugixml, finds each property's element by
 * case-insensitive name, unescapes its text and converts it by the type of the property's current
 * value. The text conversions for the four value types (string, 32-bit integer, flag, job set)
 * serve both directions. The file functions add creating a missing file and report failures
 * through EConfigError.
 */
#include "config/uTypes.h"

#include "config/ConfigError.h"
#include "config/XmlText.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>

#include <pugixml.hpp>

#include <array>
#include <limits>

namespace olvek::config {

namespace {

// Index i names TChrJob value i; this order also fixes the order of names in a written set.
constexpr std::array<const char*, kChrJobCount> kChrJobNames{"cjWAR", "cjMAG",    "cjDAO",
                                                             "cjCIK", "cjARCHER", "cjShaman"};

// Appended after every element, so written files have CR LF line ends.
const QLatin1String kLineEnd("\r\n");

int DigitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (base == 16 && u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (base == 16 && u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

// A signed 32-bit integer in decimal, or in hexadecimal after "$" or "0x",
// with an optional sign; anything else (empty, junk, out of range) is 0.
std::int32_t IntegerFromText(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    // One optional sign, then the base prefix: "-$10" and "-0x10" both give -16.
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (text.mid(i, 1) == QLatin1String("$")) {
        base = 16;
        i += 1;
    } else if (text.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits, such as "$" or "-", gives 0, as does empty text.
    if (i == text.size()) {
        return 0;
    }
    // kLimit is 2^31, the magnitude of the smallest int32 and one past the largest.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0) {
            return 0;
        }
        magnitude = magnitude * base + digit;
        // Checked after every digit, so magnitude stays far below the int64 range.
        if (magnitude > kLimit) {
            return 0;
        }
    }
    // "-2147483648" is accepted, while "2147483648" gives 0.
    if (!negative && magnitude == kLimit) {
        return 0;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

TChrJobs ChrJobsFromText(const QString& text) {
    TChrJobs jobs;
    // The first and last characters are dropped whatever they are, so text shorter than 2 gives
    // the empty set.
    const QString inner = text.size() >= 2 ? text.mid(1, text.size() - 2) : QString();
    // Pieces are not trimmed and unknown ones are ignored: "[cjWAR, cjMAG]" yields only cjWAR,
    // since " cjMAG" matches no name.
    for (const QString& piece : inner.split(QLatin1Char(','))) {
        for (int job = 0; job < kChrJobCount; ++job) {
            if (piece.compare(QLatin1String(kChrJobNames[job]), Qt::CaseInsensitive) == 0) {
                jobs.Include(static_cast<TChrJob>(job));
            }
        }
    }
    return jobs;
}

QString ChrJobsToText(TChrJobs jobs) {
    QStringList names;
    for (int job = 0; job < kChrJobCount; ++job) {
        if (jobs.Contains(static_cast<TChrJob>(job))) {
            names << QLatin1String(kChrJobNames[job]);
        }
    }
    // The empty set is written as "[]", which reads back as empty.
    return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Document text as a QString. QString::fromUtf8 would drop a leading U+FEFF
// as a byte-order mark, and so bare the blanks after it that trimming kept.
// Stateless: a cut-off sequence at the end gives U+FFFD rather than nothing.
QString FromDocumentUtf8(std::string_view utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    return decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// The element's character data: its direct text and CDATA children, joined.
std::string ElementText(const pugi::xml_node& element) {
    std::string text;
    for (const pugi::xml_node& child : element.children()) {
        // Comments and child elements are skipped, so text split around them is joined.
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

// The first child element of each name, letter case ignored: one pass over
// the children however many properties look themselves up.
QHash<QString, pugi::xml_node> FirstChildrenByName(const pugi::xml_node& root) {
    QHash<QString, pugi::xml_node> first;
    for (const pugi::xml_node& child : root.children()) {
        if (child.type() == pugi::node_element) {
            const QString key = FromDocumentUtf8(child.name()).toCaseFolded();
            // Only the first of duplicate names is kept, so a later repeat of a property is
            // ignored.
            if (!first.contains(key)) {
                first.insert(key, child);
            }
        }
    }
    return first;
}

[[noreturn]] void ThrowFileError(const char* what, const QString& fileName, const QFile& file) {
    throw EConfigError(QStringLiteral("Cannot %1 file \"%2\": %3")
                           .arg(QLatin1String(what), fileName, file.errorString())
                           .toStdString());
}

}  // namespace

QString PropertyValueToText(const TPropertyValue& value) {
    struct Visitor {
        // Only strings are escaped; numbers, flags and job sets hold no character that needs it.
        QString operator()(const QString& text) const { return EscapeXmlText(text); }
        QString operator()(std::int32_t number) const { return QString::number(number); }
        QString operator()(bool flag) const {
            return flag ? QStringLiteral("True") : QStringLiteral("False");
        }
        QString operator()(TChrJobs jobs) const { return ChrJobsToText(jobs); }
    };
    return std::visit(Visitor{}, value);
}

std::optional<TPropertyValue> PropertyValueFromText(const QString& text,
                                                    const TPropertyValue& current) {
    struct Visitor {
        const QString& text;
        // Strings are taken as they are, including empty text.
        std::optional<TPropertyValue> operator()(const QString&) const { return text; }
        std::optional<TPropertyValue> operator()(std::int32_t) const {
            // Junk text gives 0 here and replaces the current value, unlike an unreadable flag.
            return IntegerFromText(text);
        }
        std::optional<TPropertyValue> operator()(bool) const {
            if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
                return true;
            }
            if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
                return false;
            }
            // No value, so the caller keeps the current flag.
            return std::nullopt;
        }
        std::optional<TPropertyValue> operator()(TChrJobs) const { return ChrJobsFromText(text); }
    };
    // The current value's alternative, not the text, decides which parser runs and the type of the
    // result.
    return std::visit(Visitor{text}, current);
}

QByteArray TuSerialObject::SaveToBytes() const {
    const QString className = ClassName();
    QString document = QLatin1Char('<') + className + QLatin1Char('>') + kLineEnd;
    for (const TProperty& property : Properties()) {
        // Read-only rows are not written.
        if (property.set == nullptr) {
            continue;
        }
        const QString name = QLatin1String(property.name);
        const QString value = PropertyValueToText(property.get(*this));
        document += QLatin1Char('\t');
        // Empty text becomes a self-closing element such as <Name/>, which reads back as empty.
        if (value.isEmpty()) {
            document += QLatin1Char('<') + name + QLatin1String("/>");
        } else {
            document += QLatin1Char('<') + name + QLatin1Char('>') + value + QLatin1String("</") +
                        name + QLatin1Char('>');
        }
        document += kLineEnd;
    }
    document += QLatin1String("</") + className + QLatin1Char('>') + kLineEnd;
    // UTF-8 with no byte-order mark.
    return document.toUtf8();
}

void TuSerialObject::LoadFromBytes(const QByteArray& bytes) {
    // Only the five named entities are replaced, and by us: the parser's own
    // escape processing is off so numeric references stay as written.
    constexpr unsigned kOptions = pugi::parse_default & ~pugi::parse_escapes;
    pugi::xml_document document;
    // A malformed document still holds what parsed before the fault.
    document.load_buffer(bytes.constData(), static_cast<std::size_t>(bytes.size()), kOptions,
                         pugi::encoding_auto);
    // The root is the first element at document level, whatever its name; it is not compared with
    // ClassName.
    const pugi::xml_node root = document.find_child(
        [](const pugi::xml_node& node) { return node.type() == pugi::node_element; });
    if (!root) {
        // With no root element, e.g. an empty or unparsable file, every property keeps its value.
        return;
    }
    const QHash<QString, pugi::xml_node> elements = FirstChildrenByName(root);
    for (const TProperty& property : Properties()) {
        if (property.set == nullptr) {
            continue;
        }
        // Names are case-folded on both sides, so <dbserver> matches DBServer.
        const pugi::xml_node element =
            elements.value(QString::fromLatin1(property.name).toCaseFolded());
        if (!element) {
            // A missing element leaves the property's current value.
            continue;
        }
        // Joined text is trimmed and unescaped as bytes, then decoded; e.g. "  a&amp;b  " gives
        // "a&b". CDATA text is unescaped too.
        const QString text = FromDocumentUtf8(UnescapeXmlText(ElementText(element)));
        // The current value is read first only to choose the parser.
        if (const auto value = PropertyValueFromText(text, property.get(*this))) {
            property.set(*this, *value);
        }
    }
}

void TuSerialObject::SaveToStream(QIODevice* stream) const {
    if (stream != nullptr) {
        stream->write(SaveToBytes());
    }
}

void TuSerialObject::LoadFromStream(QIODevice* stream) {
    if (stream != nullptr) {
        LoadFromBytes(stream->readAll());
    }
}

void TuSerialObject::SaveToXMLFile(const QString& fileName) const {
    QFile file(fileName);
    // Truncate drops any older contents; the file is closed when QFile goes out of scope.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ThrowFileError("create", fileName, file);
    }
    const QByteArray bytes = SaveToBytes();
    // A short write or a failed flush both throw, and whatever was written stays in the file.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        ThrowFileError("write", fileName, file);
    }
}

void TuSerialObject::LoadFromXMLFile(const QString& fileName) {
    // A missing file is first written with the current values and then read back, so the first run
    // leaves a complete file; failing to create it throws.
    if (!QFileInfo::exists(fileName)) {
        SaveToXMLFile(fileName);
    }
    // Checked after the create step, since a folder counts as existing and is never written over.
    if (QFileInfo(fileName).isDir()) {
        throw EConfigError(
            QStringLiteral("Cannot open file \"%1\": it is a folder").arg(fileName).toStdString());
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ThrowFileError("open", fileName, file);
    }
    LoadFromBytes(file.readAll());
}

std::optional<TPropertyValue> TuSerialObject::GetProperty(const QString& name) const {
    for (const TProperty& property : Properties()) {
        // First case-insensitive match; read-only rows are found here too.
        if (name.compare(QLatin1String(property.name), Qt::CaseInsensitive) == 0) {
            return property.get(*this);
        }
    }
    return std::nullopt;
}

bool TuSerialObject::SetProperty(const QString& name, const TPropertyValue& value) {
    for (const TProperty& property : Properties()) {
        // Refused, returning false, for an unknown name, a read-only row or a value of another
        // type, e.g. an integer for a flag; an accepted string goes in as given, neither trimmed
        // nor unescaped.
        if (property.set != nullptr &&
            name.compare(QLatin1String(property.name), Qt::CaseInsensitive) == 0 &&
            value.index() == property.get(*this).index()) {
            property.set(*this, value);
            return true;
        }
    }
    return false;
}

}  // namespace olvek::config
