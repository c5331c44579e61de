/*
 * Maps a provider name to its dialect by checking it against a fixed table of three names with
 * SameText. SameText first compares lengths, then compares each UTF-16 unit after lowering only A
 * to Z, so no locale or Unicode case folding applies.
 */
#include "db/uDBTypes.h"

#include <array>

namespace olvek::db {

namespace {

char16_t AsciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

struct TProviderName {
    const char16_t* name;
    TuDBType type;
};

constexpr std::array<TProviderName, 3> kProviders{{
    {u"MySQL", udtMySQL},
    {u"SQL Server", udtMSSQL},
    {u"SQLite", udtSQLite},
}};

}  // namespace

bool SameText(const QString& a, const QString& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode())) {
            return false;
        }
    }
    return true;
}

TuDBType ProviderToDBType(const QString& provider) {
    for (const TProviderName& known : kProviders) {
        if (SameText(provider, QString::fromUtf16(known.name))) {
            return known.type;
        }
    }
    // Untrimmed text such as " MySQL" matches no entry and ends here.
    return udtUnkown;
}

}  // namespace olvek::db
