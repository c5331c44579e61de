#include "merge/names/RenameRules.h"

#include <QUuid>

#include <string_view>

namespace olvek::merge {

namespace {

constexpr int kChrNameLimit = 14;

QString ServerPrefix(int srcServerId) {
    return QStringLiteral("S%1.").arg(srcServerId);
}

TNewName Claim(TNewName chosen, TNameSet& taken) {
    taken.Insert(chosen.name);
    return chosen;
}

// The candidate when it is free, else a UUID name; either joins `taken`.
TNewName CandidateOrUUID(const QString& candidate, TNameSet& taken) {
    if (taken.Contains(candidate)) {
        return Claim({NewUUIDName(), true}, taken);
    }
    return Claim({candidate, false}, taken);
}

}  // namespace

QString NewUUIDName() {
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString AccountCandidate(const QString& name, char suffix) {
    const QString stem = name.size() >= 10 ? name.chopped(1) : name;
    return stem + QLatin1Char(suffix);
}

TNewName ChooseAccountName(const QString& name, TNameSet& taken) {
    for (const char suffix : std::string_view(kAccountSuffixes)) {
        const QString candidate = AccountCandidate(name, suffix);
        if (!taken.Contains(candidate)) {
            return Claim({candidate, false}, taken);
        }
    }
    return Claim({NewUUIDName(), true}, taken);
}

QString ChrNameCandidate(int srcServerId, const QString& name) {
    QString candidate = ServerPrefix(srcServerId) + name;
    if (candidate.size() > kChrNameLimit) {
        candidate.truncate(kChrNameLimit);
        // Never keep half of a surrogate pair: it would be stored as a
        // replacement character and the name would no longer match its log row.
        if (candidate.back().isHighSurrogate()) {
            candidate.chop(1);
        }
    }
    return candidate;
}

TNewName ChooseChrName(int srcServerId, const QString& name, TNameSet& taken) {
    return CandidateOrUUID(ChrNameCandidate(srcServerId, name), taken);
}

QString GuildNameCandidate(int srcServerId, const QString& name) {
    return ServerPrefix(srcServerId) + name;
}

TNewName ChooseGuildName(int srcServerId, const QString& name, TNameSet& taken) {
    return CandidateOrUUID(GuildNameCandidate(srcServerId, name), taken);
}

}  // namespace olvek::merge
