#pragma once

#include <QSet>
#include <QString>

namespace olvek::merge {

// Names already in use, compared exactly (letter case counts).
using TTakenNames = QSet<QString>;

// A new name and whether it had to be a UUID name because the rule found none.
struct TNewName {
    QString name;
    bool isUUID = false;
};

// The suffixes tried for a clashing account name, in order (n before m).
inline constexpr char kAccountSuffixes[] = "123456789abcdefghijklnmopqrstuvwxyz";

// The first free account-name candidate: a name of up to 9 characters gets a
// suffix character appended, a longer one has its last character replaced.
// A UUID name when all 35 are taken. The new name joins `taken`.
TNewName ChooseAccountName(const QString& name, TTakenNames& taken);

// "S<id>." followed by the name, cut to 14 UTF-16 code units; a UUID name when
// that is taken. The new name joins `taken`.
TNewName ChooseChrName(int srcServerId, const QString& name, TTakenNames& taken);

// "S<id>." followed by the name, uncut; a UUID name when that is taken.
// Clashing guild names are distinct, so `taken` is left as it is.
TNewName ChooseGuildName(int srcServerId, const QString& name, const TTakenNames& taken);

}  // namespace olvek::merge
