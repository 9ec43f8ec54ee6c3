#include "platform/linux/base/stdout_console.hpp"

#include <cstdio>

namespace velmora::linux_platform {

StdoutConsole::StdoutConsole() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

void StdoutConsole::write(std::string_view text) {
    // One fwrite per line keeps lines from the two contexts from interleaving.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace velmora::linux_platform
