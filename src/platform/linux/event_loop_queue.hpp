#pragma once

#include <functional>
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

// The Receiver's serial queue: one thread with its own poll(2) loop running tasks in
// submission order, a strict repeating timer on absolute CLOCK_MONOTONIC deadlines,
// and further event sources (the D-Bus connection is one).
class EventLoopQueue final : public SerialQueue {
public:
    EventLoopQueue();
    ~EventLoopQueue() override;  // stops and joins the thread
    EventLoopQueue(const EventLoopQueue&) = delete;
    EventLoopQueue& operator=(const EventLoopQueue&) = delete;

    void post(std::function<void()> task) override;
    void startRepeatingTimer(double interval, double leeway,
                             std::function<void()> handler) override;

    // Call on the queue. `prepare` runs before every poll; `ready` runs on the queue
    // when the descriptor is ready (with the returned revents) or the deadline passed.
    void addSource(std::function<PollRequest()> prepare, std::function<void(short revents)> ready);

private:
    struct State;
    State* state_;
};

}  // namespace velmora::linux_platform
