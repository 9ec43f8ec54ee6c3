#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/linux/base/event_loop_queue.hpp"

namespace velmora::linux_platform {

// A D-Bus connection served on the Receiver's queue. Before each poll the loop gets the
// connection's descriptor and timeout, and the owner's own wake-up if it has one; each
// turn dispatches up to `messagesPerTurn` messages. Match slots and proxies given up are
// kept until the next turn begins, since none may be destroyed inside its own callback.
// A connection that fails is handed to `lost` once, outside its callbacks, and is served
// no more. Queue only; the owner outlives the queue's loop, which keeps calling it.
class QueueBusSource {
public:
    struct Hooks {
        // A CLOCK_MONOTONIC deadline (s) at which `turn` must run even if the bus is quiet.
        std::function<std::optional<double>()> wakeAt;
        // After each turn's messages; while no connection is served, at `wakeAt`.
        std::function<void()> turn;
        // The served connection failed: why, in a few words.
        std::function<void(const std::string& why)> lost;
    };

    // Adds itself to the loop: call on the queue.
    QueueBusSource(EventLoopQueue& loop, int messagesPerTurn, Hooks hooks);
    QueueBusSource(const QueueBusSource&) = delete;
    QueueBusSource& operator=(const QueueBusSource&) = delete;

    // The connection to serve from the next poll on; nullptr serves none.
    void serve(sdbus::IConnection* connection);
    void retire(sdbus::Slot slot);
    void retire(std::unique_ptr<sdbus::IProxy> proxy);
    // Drops what was retired; call outside any callback of the connection.
    void dropRetired();

private:
    PollRequest prepare();
    void ready();
    void fail();

    const int messagesPerTurn_;
    Hooks hooks_;
    sdbus::IConnection* connection_ = nullptr;
    std::optional<std::string> failure_;
    std::vector<sdbus::Slot> retiredSlots_;
    std::vector<std::unique_ptr<sdbus::IProxy>> retiredProxies_;
};

}  // namespace velmora::linux_platform
