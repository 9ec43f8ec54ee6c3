#pragma once

#include "platform/serial_queue.hpp"
#include "platform/sim/sim_scheduler.hpp"

namespace velmora::sim {

// Virtual serial queue: the leeway is irrelevant, every deadline fires exactly on time.
class SimSerialQueue final : public SerialQueue {
public:
    explicit SimSerialQueue(SimScheduler& scheduler) : scheduler_(scheduler) {}

    void post(std::function<void()> task) override {
        scheduler_.schedule(SimScheduler::Context::serial, scheduler_.now(), std::move(task));
    }

    void startRepeatingTimer(double interval, double /*leeway*/,
                             std::function<void()> handler) override {
        scheduler_.scheduleRepeating(SimScheduler::Context::serial, scheduler_.now(), interval,
                                     std::move(handler));
    }

private:
    SimScheduler& scheduler_;
};

}  // namespace velmora::sim
