#include "platform/stderr_log.hpp"

#include <cstdio>

namespace velmora::stderr_log {

void say(std::string_view text) noexcept {
    try {
        std::string line = "velmora: ";
        line.append(text).append("\n");
        std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) {
        // No memory for the whole line: in pieces, as it can.
        std::fputs("velmora: ", stderr);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    }
}

bool SaidOnce::say(const std::string& cause, std::string_view text) {
    if (!said_.insert(cause).second) return false;
    stderr_log::say(text);
    return true;
}

}  // namespace velmora::stderr_log
