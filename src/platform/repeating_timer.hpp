#pragma once

#include <functional>

namespace velmora {

// A timer on the main thread that runs its handler every interval seconds, the first
// time one interval after start, for the rest of the process. Start it once.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
    virtual void start(double interval, std::function<void()> handler) = 0;
};

}  // namespace velmora
