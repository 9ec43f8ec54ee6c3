/*
 * Maps the serial queue onto the scheduler's serial context. Posting or starting a timer only
 * queues work, which runs once the scheduler is driven; a timer handler that returns false sleeps
 * until its GridTimer is woken.
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/serial_queue.hpp"
#include "platform/sim/sim_scheduler.hpp"

namespace velmora::sim {

// Virtual serial queue: the leeway is irrelevant, every deadline fires exactly on time.
class SimSerialQueue final : public SerialQueue {
public:
    explicit SimSerialQueue(SimScheduler& scheduler) : scheduler_(scheduler) {}

    void post(std::function<void()> task) override {
        // Equal deadlines run in order of scheduling, so tasks posted at the same time run first
        // in, first out.
        scheduler_.schedule(SimScheduler::Context::serial, scheduler_.now(), std::move(task));
    }

    GridTimer& startRepeatingTimer(double interval, double /*leeway*/, TimerHandler handler) override {
        // The first deadline is now, not one interval later: started at 2 with interval 0.5, it
        // fires at 2, 2.5, 3.
        const auto id = scheduler_.scheduleRepeating(SimScheduler::Context::serial, scheduler_.now(), interval,
                                                     std::move(handler));
        // Each timer has its own allocation, so the returned reference survives growth of the
        // vector and lasts as long as the queue.
        return *timers_.emplace_back(std::make_unique<Timer>(scheduler_, id));
    }

private:
    class Timer final : public GridTimer {
    public:
        Timer(SimScheduler& scheduler, SimScheduler::RepeatingId id) : scheduler_(scheduler), id_(id) {}
        void wake() override { scheduler_.wake(id_); }

    private:
        SimScheduler& scheduler_;
        SimScheduler::RepeatingId id_;
    };

    SimScheduler& scheduler_;
    std::vector<std::unique_ptr<Timer>> timers_;
};

}  // namespace velmora::sim
