#pragma once

#include <QDate>
#include <QString>

namespace olvek::merge {

// The delete options of a merge run. A bound is read only when its option is
// ticked.
struct TDeleteOptions {
    bool delBelowLevel = false;  // chkCheckDelHum
    int level = 45;              // se_level
    int relevel = 0;             // se_relevel
    bool delIdle = false;        // chkCheckDelHumLoginDay
    int loginDays = 90;          // seLoginDay
    bool delFlagged = false;     // chk_deleteFlagChr
};

// A spin box's value: the integer in its text, or 0 when the text is not one.
int SpinBoxValue(const QString& text);

// The condition naming the characters the options delete, in the character
// table's columns; empty when no option is ticked. `today` fixes the local
// day from which the idle cut-off is counted back.
QString BuildCharacterFilter(const TDeleteOptions& options, const QDate& today);

}  // namespace olvek::merge
