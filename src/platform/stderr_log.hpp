#pragma once

#include <set>
#include <string>
#include <string_view>

// The program's lines on standard error: diagnostics of the backends and of start-up,
// each "velmora: " and the text, written whole so that two threads' lines never mix.
// Standard output is the console's (console.hpp).
namespace velmora::stderr_log {

// Any thread. `text` may hold further lines after a newline; the last needs none.
void say(std::string_view text) noexcept;

// Says each cause's line the first time only; one owner's causes, on its one thread.
class SaidOnce {
public:
    // Whether the line was said now.
    bool say(const std::string& cause, std::string_view text);
    // The cause's line is said again at its next occurrence.
    void forget(const std::string& cause) { said_.erase(cause); }

private:
    std::set<std::string> said_;
};

}  // namespace velmora::stderr_log
