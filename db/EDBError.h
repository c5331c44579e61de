#pragma once

#include <stdexcept>

namespace olvek::db {

// Raised by the database layer. The message (UTF-8) is either the driver's
// own text, passed on unchanged, or one of the layer's fixed messages.
class EDBError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace olvek::db
