#pragma once

#include <functional>

#include "platform/grid_timer.hpp"

namespace velmora {

// A timer on the main thread that runs its handler every interval seconds, the first
// time one interval after start, for the rest of the process. The handler says whether
// to go on firing; a sleeping timer fires again on the same grid once woken. Start it
// once.
class RepeatingTimer : public GridTimer {
public:
    virtual void start(double interval, std::function<bool()> handler) = 0;
};

}  // namespace velmora
