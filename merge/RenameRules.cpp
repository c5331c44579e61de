/*
 * Chooses the new names that clashing accounts, characters and guilds take in a merge. Each choice
 * falls back to a UUID name when its rule finds no free name, and account and character choices
 * add the result to the taken set so later choices avoid it.
 */
#include "merge/RenameRules.h"

#include "merge/RenameLog.h"

#include <string_view>

namespace olvek::merge {

namespace {

constexpr int kChrNameLimit = 14;

QString ServerPrefix(int srcServerId) {
    return QStringLiteral("S%1.").arg(srcServerId);
}

TNewName Claim(TNewName chosen, TTakenNames& taken) {
    taken.insert(chosen.name);
    return chosen;
}

}  // namespace

TNewName ChooseAccountName(const QString& name, TTakenNames& taken) {
    // Example: bob tries bob1, bob2 and so on, while a 10-character name loses its last character
    // first, so each candidate keeps 10 characters.
    const QString stem = name.size() >= 10 ? name.chopped(1) : name;
    for (const char suffix : std::string_view(kAccountSuffixes)) {
        const QString candidate = stem + QLatin1Char(suffix);
        if (!taken.contains(candidate)) {
            return Claim({candidate, false}, taken);
        }
    }
    return Claim({NewUUIDName(), true}, taken);
}

TNewName ChooseChrName(int srcServerId, const QString& name, TTakenNames& taken) {
    // Example: server 12 and ABCDEFGHIJKL give S12.ABCDEFGHIJKL, 16 code units, which is cut to
    // S12.ABCDEFGHIJ.
    QString candidate = ServerPrefix(srcServerId) + name;
    if (candidate.size() > kChrNameLimit) {
        candidate.truncate(kChrNameLimit);
        // Never keep half of a surrogate pair: it would be stored as a
        // replacement character and the name would no longer match its log row.
        if (candidate.back().isHighSurrogate()) {
            candidate.chop(1);
        }
    }
    if (taken.contains(candidate)) {
        return Claim({NewUUIDName(), true}, taken);
    }
    return Claim({candidate, false}, taken);
}

TNewName ChooseGuildName(int srcServerId, const QString& name, const TTakenNames& taken) {
    const QString candidate = ServerPrefix(srcServerId) + name;
    if (taken.contains(candidate)) {
        return {NewUUIDName(), true};
    }
    return {candidate, false};
}

}  // namespace olvek::merge
