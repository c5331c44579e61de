#pragma once

#include <string>
#include <string_view>

class QString;

namespace olvek::config {

// Escapes a value for element text: & < > " ' become their five named
// entities and a CR LF pair becomes LF alone.
QString EscapeXmlText(const QString& value);

// Element text as the configuration reader takes it: bytes 0x00 to 0x20
// trimmed from both ends, then only the five named entities replaced (in one
// pass, so "&amp;lt;" gives "&lt;"); every other "&...;" stays as written.
std::string UnescapeXmlText(std::string_view utf8);

}  // namespace olvek::config
