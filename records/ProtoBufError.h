#pragma once

#include <stdexcept>

namespace olvek::records {

// Raised when record bytes cannot be decoded (or a record cannot be saved).
// The message is the reader's own text, e.g.
// "Protocol buffer exception: eof encounterd"; the load stops there and what
// was stored before the failure stays in the message.
class EProtoBufError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace olvek::records
