#pragma once

#include <QString>

#include <exception>

namespace olvek::merge {

// The message a failure carries: the database layer's and the run's own
// exceptions hold UTF-8.
inline QString ErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

}  // namespace olvek::merge
