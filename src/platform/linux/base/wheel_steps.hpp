#pragma once

#include <cstdint>

namespace velmora::linux_platform {

// Turns scrolled pixels into whole wheel steps, 50 pixels a step (synthetic wheels have
// no finer unit everywhere): what is too small for a step is kept for the next call.
// Positive is up.
class WheelSteps {
public:
    static constexpr std::int32_t kPixelsPerStep = 50;

    // The steps to post now, rounded toward zero; the rest carries.
    std::int32_t take(std::int32_t pixels) {
        const std::int64_t total = std::int64_t{remainder_} + pixels;
        const std::int64_t steps = total / kPixelsPerStep;
        remainder_ = static_cast<std::int32_t>(total - steps * kPixelsPerStep);
        return static_cast<std::int32_t>(steps);
    }

private:
    std::int32_t remainder_ = 0;
};

}  // namespace velmora::linux_platform
