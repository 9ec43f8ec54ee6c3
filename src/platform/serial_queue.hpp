#pragma once

#include <cstdint>
#include <functional>

#include "platform/grid_timer.hpp"

namespace velmora {

// One serial execution context besides the main thread (the Receiver's).
// Tasks run one at a time in submission order; post() may be called from any thread.
class SerialQueue {
public:
    virtual ~SerialQueue() = default;
    virtual void post(std::function<void()> task) = 0;
    // The handler of a repeating timer is told how many deadlines passed unanswered
    // while the timer slept (0 when it did not), and says whether to go on firing.
    using TimerHandler = std::function<bool(std::int64_t slept)>;

    // A strict repeating timer on this queue: the first deadline is now, deadline k is
    // first + k * interval (computed, never accumulated), fired within leeway seconds.
    // Deadlines missed while the queue was busy coalesce into one late fire; they do
    // not count as slept. Call from the queue itself. The timer lives as long as the
    // queue.
    virtual GridTimer& startRepeatingTimer(double interval, double leeway, TimerHandler handler) = 0;
};

}  // namespace velmora
