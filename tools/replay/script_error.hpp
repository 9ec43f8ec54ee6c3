#pragma once

#include <stdexcept>
#include <string>

namespace velmora::replay {

// A fault in the script itself; reported as SCRIPT:LINE: reason.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace velmora::replay
