#pragma once

#include <stdexcept>
#include <string>

namespace olvek::config {

// Raised when a configuration file cannot be created or opened. The message
// (UTF-8) names the path and the system's reason.
class EConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace olvek::config
