#pragma once

#include <exception>
#include <string_view>
#include <utility>

namespace velmora::linux_platform {

// Writes "<where> threw: <what>" to standard error, the first time each pair is seen,
// so a handler that fails at every tick says so once. Safe from any thread.
void reportFailureOnce(std::string_view where, std::string_view what) noexcept;

// Runs work and keeps any exception it throws from going further: work handed over
// from another thread has nobody to catch it.
template <typename Work>
void runGuarded(std::string_view where, Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
    } catch (const std::exception& e) {
        reportFailureOnce(where, e.what());
    } catch (...) {
        reportFailureOnce(where, "an exception of unknown type");
    }
}

}  // namespace velmora::linux_platform
