#pragma once

#include <QString>

namespace olvek::merge {

// Names already in use. A name chosen by a rule joins them.
class TNameSet {
public:
    virtual ~TNameSet() = default;
    virtual bool Contains(const QString& name) = 0;
    virtual void Insert(const QString& name) = 0;
};

// 32 upper-case hexadecimal digits of a new GUID.
QString NewUUIDName();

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
TNewName ChooseAccountName(const QString& name, TNameSet& taken);
// The candidate ChooseAccountName tries with `suffix`, one of kAccountSuffixes.
QString AccountCandidate(const QString& name, char suffix);

// "S<id>." followed by the name, cut to 14 UTF-16 code units; a UUID name when
// that is taken. The new name joins `taken`.
TNewName ChooseChrName(int srcServerId, const QString& name, TNameSet& taken);
QString ChrNameCandidate(int srcServerId, const QString& name);

// "S<id>." followed by the name, uncut; a UUID name when that is taken. The
// new name joins `taken`.
TNewName ChooseGuildName(int srcServerId, const QString& name, TNameSet& taken);
QString GuildNameCandidate(int srcServerId, const QString& name);

}  // namespace olvek::merge
