#pragma once

#include "platform/console.hpp"

namespace velmora::linux_platform {

// Standard output, unbuffered: each write goes out at once, whole.
class StdoutConsole final : public Console {
public:
    StdoutConsole();
    void write(std::string_view text) override;
};

}  // namespace velmora::linux_platform
