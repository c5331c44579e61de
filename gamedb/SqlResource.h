#pragma once

#include <QStringList>

#include <stdexcept>

namespace olvek::gamedb {

// Raised when a script resource does not exist.
class EResourceNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads an embedded SQL script ("CREATE_PLAYER", "SAVE_GUILD", ...) as its
// lines: the UTF-8 byte-order mark removed, lines ended by CR, LF or CR LF.
QStringList LoadSQLResource(const QString& resName);

// One SQL text from a script's lines, each followed by CR LF.
QString JoinSQLLines(const QStringList& lines);

}  // namespace olvek::gamedb
