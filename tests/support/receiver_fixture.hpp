#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/receiver.hpp"
#include "platform/sim/sim_platform.hpp"
#include "state/live.hpp"
#include "support/packets.hpp"

namespace velmora::test {

// A Receiver and its Live on the simulated platform, started at t = 100 s of uptime
// with one 1440 × 900 display. Everything due runs after each helper call.
class ReceiverFixture : public ::testing::Test {
protected:
    static constexpr double kStart = 100;  // s

    // Built lazily so that a test can set up displays, settings and the store first.
    Receiver& receiver() {
        if (!receiver_) {
            receiver_.emplace(live, settings,
                              ReceiverPlatform{platform.serialQueue, platform.mainQueue,
                                               platform.peripheral, platform.input, platform.scheduler,
                                               platform.hostName, platform.console});
            platform.scheduler.runDue();
        }
        return *receiver_;
    }

    double now() const { return platform.scheduler.now(); }
    void at(double t) { receiver(), platform.scheduler.advanceTo(t); }
    void wait(double d) { at(now() + d); }

    // Runs on the serial queue as the radio would deliver it.
    void write(const std::vector<Bytes>& values, const std::string& central = "c1") {
        std::vector<std::optional<Bytes>> requests(values.begin(), values.end());
        writeRequests(requests, central);
    }
    void write(const Bytes& value, const std::string& central = "c1") { write(std::vector<Bytes>{value}, central); }
    void writeRequests(const std::vector<std::optional<Bytes>>& requests, const std::string& central = "c1") {
        onQueue([this, requests, central] { platform.peripheral.deliverWrites(central, requests); });
    }
    void power(ManagerState state) {
        onQueue([this, state] { platform.peripheral.reportState(state); });
    }
    void unsubscribe(const std::string& central = "c1") {
        onQueue([this, central] { platform.peripheral.unsubscribe(central); });
    }
    template <class Task>
    void onQueue(Task task) {
        receiver();
        platform.serialQueue.post(std::move(task));
        platform.scheduler.runDue();
    }

    const std::vector<sim::SimInputEvents::MouseEvent>& mouse() const { return platform.input.mouseEvents(); }
    std::string output() const { return platform.console.text(); }

    sim::SimPlatform platform{kStart};
    Live live{platform.mainQueue, platform.defaults};
    PointerSettings settings;

private:
    std::optional<Receiver> receiver_;
};

}  // namespace velmora::test
