/*
 * Converts property text to and from XML element content: EscapeXmlText works on QString when
 * writing, UnescapeXmlText on raw UTF-8 bytes when reading. The two are not exact inverses, since
 * reading trims blank bytes at both ends and writing turns CR LF into LF.
 */
#include "config/XmlText.h"

#include <QString>

#include <array>
#include <utility>

namespace olvek::config {

namespace {

// At each '&' the first entity whose full text matches is replaced, so "&ampx" matches none and is
// copied as it is.
constexpr std::array<std::pair<std::string_view, char>, 5> kNamedEntities{{
    {"&amp;", '&'},
    {"&lt;", '<'},
    {"&gt;", '>'},
    {"&quot;", '"'},
    {"&apos;", '\''},
}};

bool IsTrimmed(char c) {
    // Bytes of multibyte UTF-8 sequences are above 0x7F and so are never trimmed.
    return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

QString EscapeXmlText(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        switch (c.unicode()) {
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '<':
                out += QLatin1String("&lt;");
                break;
            case '>':
                out += QLatin1String("&gt;");
                break;
            case '"':
                out += QLatin1String("&quot;");
                break;
            case '\'':
                out += QLatin1String("&apos;");
                break;
            case '\r':
                // For "a\r\nb" the CR is skipped and the LF copied next, giving "a\nb"; a lone CR
                // is kept.
                if (i + 1 < value.size() && value[i + 1] == QLatin1Char('\n')) {
                    break;  // the LF that follows is written alone
                }
                out += c;
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string UnescapeXmlText(std::string_view utf8) {
    while (!utf8.empty() && IsTrimmed(utf8.front())) {
        utf8.remove_prefix(1);
    }
    while (!utf8.empty() && IsTrimmed(utf8.back())) {
        utf8.remove_suffix(1);
    }
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        bool replaced = false;
        if (utf8[i] == '&') {
            for (const auto& [entity, character] : kNamedEntities) {
                if (utf8.substr(i, entity.size()) == entity) {
                    out += character;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            // An unmatched '&' is copied and scanning goes on at the next byte, so "&&lt;" gives
            // "&<".
            out += utf8[i++];
        }
    }
    return out;
}

}  // namespace olvek::config
