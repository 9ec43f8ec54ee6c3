#pragma once

#include <optional>
#include <utility>

#include "platform/repeating_timer.hpp"
#include "platform/sim/sim_scheduler.hpp"

namespace velmora::sim {

// A main-thread timer in virtual time: fires at start + interval, start + 2 interval, ...
class SimRepeatingTimer final : public RepeatingTimer {
public:
    explicit SimRepeatingTimer(SimScheduler& scheduler) : scheduler_(scheduler) {}

    void start(double interval, std::function<bool()> handler) override {
        interval_ = interval;
        id_ = scheduler_.scheduleRepeating(SimScheduler::Context::main, scheduler_.now() + interval, interval,
                                           [handler = std::move(handler)](std::int64_t) { return handler(); });
    }
    void wake() override {
        if (id_) scheduler_.wake(*id_);
    }

    // The interval it was started with; nothing before start.
    std::optional<double> interval() const { return interval_; }

private:
    SimScheduler& scheduler_;
    std::optional<double> interval_;
    std::optional<SimScheduler::RepeatingId> id_;
};

}  // namespace velmora::sim
