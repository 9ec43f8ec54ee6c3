#pragma once

#include <string_view>

namespace velmora {

// The program's standard output: only the lines the behaviour names go here.
// Safe from either context; each write reaches the output whole and at once.
class Console {
public:
    virtual ~Console() = default;
    virtual void write(std::string_view text) = 0;
};

}  // namespace velmora
