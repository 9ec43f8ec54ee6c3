/*
 * Turns posted work into entries of the scheduler's main context, timed from the scheduler's own
 * clock; an undelayed post is due at the current time.
 */
#pragma once

#include "platform/main_queue.hpp"
#include "platform/sim/sim_scheduler.hpp"

namespace velmora::sim {

class SimMainQueue final : public MainQueue {
public:
    explicit SimMainQueue(SimScheduler& scheduler) : scheduler_(scheduler) {}

    void post(std::function<void()> work) override {
        scheduler_.schedule(SimScheduler::Context::main, scheduler_.now(), std::move(work));
    }

    CancelToken postAfter(double delay, std::function<void()> work) override {
        CancelToken token = CancelToken::make();
        scheduler_.schedule(SimScheduler::Context::main, scheduler_.now() + delay,
                            [token, work = std::move(work)] {
                                // The token is tested when the entry comes due: cancelling leaves
                                // the entry scheduled but makes it do nothing.
                                if (!token.cancelled()) work();
                            });
        return token;
    }

private:
    SimScheduler& scheduler_;
};

}  // namespace velmora::sim
