#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/serial_queue.hpp"

namespace velmora::linux_platform {

// What a further event source wants from the loop before each poll: a descriptor to
// watch (or -1) with poll(2) events, and an optional CLOCK_MONOTONIC deadline (s) at
// which it must be called even if the descriptor stays quiet.
struct PollRequest {
    int fd = -1;
    short events = 0;
    std::optional<double> deadline;
};

// The Receiver's serial queue: one thread ("velmora-recv") with its own poll(2) loop
// running tasks in submission order, strict repeating timers on absolute
// CLOCK_MONOTONIC deadlines, and further event sources (the D-Bus connection is one).
// A task, handler or source that throws is reported once on standard error and the
// loop goes on.
//
// Each awake timer is a periodic timerfd started at a grid deadline, which the kernel
// does not stretch by timer slack, so the leeway never delays a fire. Its period is the
// interval rounded up to a nanosecond and re-armed on the grid before it falls 1 us
// behind; a fire is answered by the clock, never before its deadline. The leeway only
// bounds how long a due fire may wait behind queued tasks: between two tasks the loop
// services any timer that is more than its leeway overdue. A sleeping timer's timerfd
// is disarmed.
class EventLoopQueue final : public SerialQueue {
public:
    EventLoopQueue();
    ~EventLoopQueue() override;  // stops and joins the thread; never call it on the queue
    EventLoopQueue(const EventLoopQueue&) = delete;
    EventLoopQueue& operator=(const EventLoopQueue&) = delete;

    void post(std::function<void()> task) override;
    GridTimer& startRepeatingTimer(double interval, double leeway, TimerHandler handler) override;

    // Call on the queue. `prepare` runs before every poll; `ready` runs on the queue
    // when the descriptor is ready (with the returned revents) or the deadline passed.
    void addSource(std::function<PollRequest()> prepare, std::function<void(short revents)> ready);

    // Call from a timer handler: the deadline (CLOCK_MONOTONIC, s) this fire answers;
    // after missed deadlines coalesced, the earliest of them.
    double firingDeadline() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velmora::linux_platform
