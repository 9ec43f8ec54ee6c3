#pragma once

#include <functional>

#include "platform/cancel_token.hpp"

namespace velmora {

// The main thread's queue: work runs there one item at a time, in submission order.
// post() may be called from any thread; postAfter() from the main thread only.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void post(std::function<void()> work) = 0;
    // Runs work once, delay seconds from now, unless the token is cancelled first.
    virtual CancelToken postAfter(double delay, std::function<void()> work) = 0;
};

}  // namespace velmora
