#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/clock.hpp"
#include "platform/linux/base/queue_bus_source.hpp"

namespace velmora::linux_platform {

class EventLoopQueue;

// The system bus's life for the peripheral (the address in DBUS_SYSTEM_BUS_ADDRESS when
// set): opened at start, served on the Receiver's queue, and while it cannot be reached
// or after it went away, opened again every second. Each loss and the return are said on
// standard error, a loss once until the bus is back. Queue only; destroy it only after
// the queue has stopped.
class SystemBusLink {
public:
    struct Events {
        // A new connection: export and watch what lives on it. An sdbus::Error thrown
        // here counts as the bus lost.
        std::function<void(sdbus::IConnection&)> opened;
        // The bus went away or cannot be reached: nothing on it holds any more.
        std::function<void()> lost;
        // The old connection is about to be destroyed: drop what refers to it.
        std::function<void()> closing;
        // While the bus is up: a CLOCK_MONOTONIC deadline (s) at which `turn` must run.
        std::function<std::optional<double>()> wakeAt;
        // While the bus is up, after each turn's message.
        std::function<void()> turn;
    };

    SystemBusLink(EventLoopQueue& loop, const Clock& clock, Events events);
    SystemBusLink(const SystemBusLink&) = delete;
    SystemBusLink& operator=(const SystemBusLink&) = delete;

    void start();
    bool up() const { return connection_ && !lost_; }
    // The bus refused this user (only known while it is down).
    bool denied() const { return denied_; }
    // Only while up().
    sdbus::IConnection& connection() { return *connection_; }
    void lose(const std::string& why);

    // Kept until the next turn: a slot or proxy may not go inside its own callback.
    void retire(sdbus::Slot slot) { source_->retire(std::move(slot)); }
    void retire(std::unique_ptr<sdbus::IProxy> proxy) { source_->retire(std::move(proxy)); }

private:
    bool open();
    void serve();
    void reopen();
    std::optional<double> wakeAt() const;
    void turn();

    EventLoopQueue& loop_;
    const Clock& clock_;
    Events events_;
    // The connection comes first: the slots and proxies retired into the source refer to it.
    std::unique_ptr<sdbus::IConnection> connection_;
    std::optional<QueueBusSource> source_;
    bool lost_ = false;
    bool denied_ = false;
    bool saidUnreachable_ = false;
    bool saidLost_ = false;
    std::optional<double> reopenAt_;  // s, by the clock, while the bus is down
};

}  // namespace velmora::linux_platform
