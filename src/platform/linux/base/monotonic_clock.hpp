#pragma once

#include "platform/clock.hpp"

namespace velmora::linux_platform {

// CLOCK_MONOTONIC in seconds: the uptime clock of the engine and the event loop.
class MonotonicClock final : public Clock {
public:
    double now() const override;
};

}  // namespace velmora::linux_platform
