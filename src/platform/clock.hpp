#pragma once

namespace velmora {

// The one monotonic clock of the program: seconds of uptime. Safe from any thread.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

}  // namespace velmora
