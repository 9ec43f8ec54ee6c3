/*
 * Folds the kernel's seconds and nanoseconds into one double: 12 s and 500000000 ns read as 12.5.
 */
#include "platform/linux/base/monotonic_clock.hpp"

#include <ctime>

namespace velmora::linux_platform {

double MonotonicClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace velmora::linux_platform
