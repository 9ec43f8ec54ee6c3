#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

#include "platform/clock.hpp"

namespace velmora::sim {

// Virtual time for the whole simulated platform: one clock, and the due work of both
// execution contexts. Nothing runs until the owner says so: runDue() runs what is due
// now, advanceTo() moves time and runs everything on the way at its own deadline
// (with the clock reading that deadline). At equal deadlines the serial queue runs
// first; after each serial task, main-queue work that is due runs at once, so a
// hand-over lands with the clock unchanged. Repeating work may sleep between its grid
// deadlines and costs nothing then. Single-threaded.
class SimScheduler final : public Clock {
public:
    enum class Context : std::uint8_t { serial = 0, main = 1 };
    // Told how many deadlines it slept through; returns whether to go on.
    using RepeatingWork = std::function<bool(std::int64_t slept)>;
    using RepeatingId = std::size_t;

    explicit SimScheduler(double start = 0) : now_(start) {}

    double now() const override { return now_; }

    void schedule(Context context, double deadline, std::function<void()> work);
    // Runs work at first, first + interval, first + 2 * interval, ... while it returns
    // true; once it returns false, from its first deadline after a wake() on.
    RepeatingId scheduleRepeating(Context context, double first, double interval, RepeatingWork work);
    void wake(RepeatingId id);
    // From now on repeating work never sleeps, whatever it returns: the always-ticking
    // timers that the sleeping ones must match.
    void keepRepeatingWorkAwake() { keepAwake_ = true; }

    void runDue();
    void advanceTo(double time);
    // The deadline of the next pending item, or infinity.
    double nextDeadline() const;

private:
    // Repeating work keeps its start and count so deadlines never accumulate error.
    struct Repeating {
        Context context;
        double first;
        double interval;
        RepeatingWork work;
        std::int64_t count = 0;  // of the deadline due next, or answered last while asleep
        bool asleep = false;
        std::int64_t slept = 0;
        double deadline(std::int64_t k) const { return first + static_cast<double>(k) * interval; }
    };
    static constexpr RepeatingId kOnce = static_cast<RepeatingId>(-1);
    struct Item {
        double deadline;
        Context context;
        std::uint64_t sequence;
        std::function<void()> work;
        RepeatingId repeating = kOnce;
    };
    struct Later {
        bool operator()(const Item& a, const Item& b) const;
    };

    void push(Item item);
    bool runNextUpTo(double limit);
    void runItem(Item item);
    void runRepeating(RepeatingId id, std::uint64_t nextSequence);
    void inContext(Context context, const std::function<void()>& work);

    double now_;
    std::uint64_t sequence_ = 0;
    std::priority_queue<Item, std::vector<Item>, Later> items_;
    bool inSerialTask_ = false;
    std::vector<std::function<void()>> handovers_;
    std::vector<std::unique_ptr<Repeating>> repeating_;
    bool keepAwake_ = false;
};

}  // namespace velmora::sim
