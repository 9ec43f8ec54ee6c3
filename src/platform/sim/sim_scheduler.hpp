#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "platform/clock.hpp"

namespace velmora::sim {

// Virtual time for the whole simulated platform: one clock, and the due work of both
// execution contexts. Nothing runs until the owner says so: runDue() runs what is due
// now, advanceTo() moves time and runs everything on the way at its own deadline
// (with the clock reading that deadline). At equal deadlines the serial queue runs
// first; after each serial task, main-queue work that is due runs at once, so a
// hand-over lands with the clock unchanged. Single-threaded.
class SimScheduler final : public Clock {
public:
    enum class Context : std::uint8_t { serial = 0, main = 1 };

    explicit SimScheduler(double start = 0) : now_(start) {}

    double now() const override { return now_; }

    void schedule(Context context, double deadline, std::function<void()> work);
    // Runs work at first, first + interval, first + 2 * interval, ... for ever.
    void scheduleRepeating(Context context, double first, double interval,
                           std::function<void()> work);

    void runDue();
    void advanceTo(double time);
    // The deadline of the next pending item, or infinity.
    double nextDeadline() const;

private:
    struct Item {
        double deadline;
        Context context;
        std::uint64_t sequence;
        std::function<void()> work;
        // Repeating items keep their start and count so deadlines never accumulate error.
        double first = 0;
        double interval = 0;
        std::uint64_t count = 0;
    };
    struct Later {
        bool operator()(const Item& a, const Item& b) const;
    };

    void push(Item item);
    bool runNextUpTo(double limit);
    void runItem(Item item);

    double now_;
    std::uint64_t sequence_ = 0;
    std::priority_queue<Item, std::vector<Item>, Later> items_;
    bool inSerialTask_ = false;
    std::vector<std::function<void()>> handovers_;
};

}  // namespace velmora::sim
