/*
 * Hooks a D-Bus connection into the event loop through two callbacks: prepare says what to wait
 * for, and ready does the work once the wait ends. An error caught in either is put in failure_
 * and leaves through fail, which only ready calls.
 */
#include "platform/linux/base/queue_bus_source.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace velmora::linux_platform {

QueueBusSource::QueueBusSource(EventLoopQueue& loop, int messagesPerTurn, Hooks hooks)
    : messagesPerTurn_(messagesPerTurn), hooks_(std::move(hooks)) {
    loop.addSource([this] { return prepare(); }, [this](short) { ready(); });
}

void QueueBusSource::serve(sdbus::IConnection* connection) {
    connection_ = connection;
    failure_.reset();
}

void QueueBusSource::retire(sdbus::Slot slot) {
    if (slot) retiredSlots_.push_back(std::move(slot));
}

void QueueBusSource::retire(std::unique_ptr<sdbus::IProxy> proxy) {
    if (proxy) retiredProxies_.push_back(std::move(proxy));
}

void QueueBusSource::dropRetired() {
    retiredProxies_.clear();
    retiredSlots_.clear();
}

PollRequest QueueBusSource::prepare() {
    const std::optional<double> wake = hooks_.wakeAt ? hooks_.wakeAt() : std::nullopt;
    if (!connection_) return {-1, 0, wake};
    // A failure is handed on in ready(), which the loop calls at once for a past deadline.
    if (failure_) return {-1, 0, 0.0};
    try {
        const auto data = connection_->getEventLoopPollData();
        PollRequest request{data.fd, data.events, std::nullopt};
        // The largest value means that the bus has no timeout. Otherwise microseconds become
        // seconds, 2500000 to 2.5, and the earlier of this and the owner's wake-up wins.
        if (data.timeout_usec != UINT64_MAX)
            request.deadline = static_cast<double>(data.timeout_usec) * 1e-6;
        if (wake) request.deadline = std::min(request.deadline.value_or(*wake), *wake);
        return request;
    } catch (const sdbus::Error& e) {
        failure_ = e.getMessage();
        return {-1, 0, 0.0};
    }
}

void QueueBusSource::ready() {
    dropRetired();
    if (!connection_) {
        if (hooks_.turn) hooks_.turn();
        return;
    }
    if (failure_) return fail();
    try {
        // Stops early once nothing is pending; the cap keeps a busy bus from holding the queue.
        for (int i = 0; i < messagesPerTurn_ && connection_->processPendingRequest(); ++i) {
        }
    } catch (const sdbus::Error& e) {
        failure_ = e.getMessage();
        return fail();
    }
    if (hooks_.turn) hooks_.turn();
}

void QueueBusSource::fail() {
    // Failure and connection are cleared before the hook runs, so the hook may already serve a new
    // connection.
    const std::string why = std::exchange(failure_, std::nullopt).value_or(std::string());
    connection_ = nullptr;
    if (hooks_.lost) hooks_.lost(why);
}

}  // namespace velmora::linux_platform
