#include "platform/linux/bluez/system_bus_link.hpp"

#include <algorithm>
#include <utility>

#include "platform/linux/base/bus_names.hpp"
#include "platform/linux/base/event_loop_queue.hpp"
#include "platform/linux/base/monotonic_clock.hpp"
#include "platform/stderr_log.hpp"

namespace velmora::linux_platform {
namespace {

constexpr double kReopenPause = 1.0;  // s between tries to reach a lost system bus

}  // namespace

SystemBusLink::SystemBusLink(EventLoopQueue& loop, const Clock& clock, Events events)
    : loop_(loop), clock_(clock), events_(std::move(events)) {}

void SystemBusLink::start() {
    source_.emplace(loop_, 1,
                    QueueBusSource::Hooks{[this] { return wakeAt(); }, [this] { turn(); },
                                          [this](const std::string& why) { lose(why); }});
    if (open()) serve();
}

// Without a bus, Bluetooth is unknown until one can be reached: the system bus can come
// later than a session, or be restarted under it.
bool SystemBusLink::open() {
    try {
        connection_ = sdbus::createSystemBusConnection();
        return true;
    } catch (const sdbus::Error& e) {
        denied_ = e.getName() == dbus::kAccessDenied;
        if (!std::exchange(saidUnreachable_, true))
            stderr_log::say("cannot reach the system bus (" + e.getMessage() +
                            "); Bluetooth is unavailable until it can be reached");
        lost_ = true;
        reopenAt_ = clock_.now() + kReopenPause;
        events_.lost();
        return false;
    }
}

void SystemBusLink::serve() {
    source_->serve(connection_.get());
    try {
        events_.opened(*connection_);
    } catch (const sdbus::Error& e) {
        lose(e.getMessage());
    }
}

void SystemBusLink::lose(const std::string& why) {
    if (lost_) return;
    lost_ = true;
    source_->serve(nullptr);
    if (!std::exchange(saidLost_, true))
        stderr_log::say("lost the system bus (" + why + "); Bluetooth is unavailable until it is back");
    reopenAt_ = clock_.now() + kReopenPause;
    events_.lost();
}

// Called between turns, never inside a callback of the old connection.
void SystemBusLink::reopen() {
    reopenAt_.reset();
    events_.closing();
    source_->dropRetired();
    connection_.reset();
    if (!open()) return;
    lost_ = false;
    denied_ = false;
    // A later loss is told again.
    saidLost_ = false;
    saidUnreachable_ = false;
    stderr_log::say("the system bus is back");
    serve();
}

// On the loop's own CLOCK_MONOTONIC scale; the pause itself is measured by the clock.
std::optional<double> SystemBusLink::wakeAt() const {
    if (!lost_) return events_.wakeAt ? events_.wakeAt() : std::nullopt;
    if (!reopenAt_) return std::nullopt;
    return MonotonicClock().now() + std::max(0.0, *reopenAt_ - clock_.now());
}

void SystemBusLink::turn() {
    if (!lost_) {
        if (events_.turn) events_.turn();
        return;
    }
    if (reopenAt_ && clock_.now() >= *reopenAt_) reopen();
}

}  // namespace velmora::linux_platform
