#include "platform/linux/base/failure_report.hpp"

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace velmora::linux_platform {
namespace {

// Distinct failures remembered; past this many the rest are dropped, so a message
// with a changing number in it cannot grow memory or flood the terminal.
constexpr std::size_t kMaxRemembered = 64;

}  // namespace

void reportFailureOnce(std::string_view where, std::string_view what) noexcept {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> seen;
    try {
        std::string line;
        line.append(where).append(" threw: ").append(what).append("\n");
        const std::scoped_lock lock(mutex);
        if (seen.contains(line)) return;
        if (seen.size() == kMaxRemembered) {
            seen.emplace();  // the empty entry marks that the limit was announced
            line = "velmora: too many different failures; no more are reported\n";
        } else if (seen.size() > kMaxRemembered) {
            return;
        } else {
            seen.insert(line);
        }
        std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) {
        std::fputs("velmora: a failure could not be reported\n", stderr);
    }
}

}  // namespace velmora::linux_platform
