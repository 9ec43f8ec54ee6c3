#pragma once

#include <functional>

namespace velmora {

// One serial execution context besides the main thread (the Receiver's).
// Tasks run one at a time in submission order; post() may be called from any thread.
class SerialQueue {
public:
    virtual ~SerialQueue() = default;
    virtual void post(std::function<void()> task) = 0;
    // A strict repeating timer on this queue: the first deadline is now, deadline k is
    // first + k * interval (computed, never accumulated), fired within leeway seconds.
    // Deadlines missed while the queue was busy coalesce into one late fire.
    // Call from the queue itself. The timer runs for the queue's lifetime.
    virtual void startRepeatingTimer(double interval, double leeway,
                                     std::function<void()> handler) = 0;
};

}  // namespace velmora
