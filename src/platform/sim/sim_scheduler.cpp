/*
 * Keeps pending work in one priority queue and runs it by deadline, then context, then order of
 * scheduling. Both run methods pop one item at a time, move the clock to its deadline and run it
 * in its context. A repeating item carries just an id; its state stays in repeating_, and it is
 * queued again after each run unless it falls asleep.
 */
#include "platform/sim/sim_scheduler.hpp"

#include <limits>
#include <utility>

namespace velmora::sim {

// A priority queue puts its greatest element on top, so this answers whether a runs after b. At
// deadline 1.0, serial work with sequence 9 still precedes main work with sequence 2.
bool SimScheduler::Later::operator()(const Item& a, const Item& b) const {
    if (a.deadline != b.deadline) return a.deadline > b.deadline;
    if (a.context != b.context) return a.context > b.context;
    return a.sequence > b.sequence;
}

void SimScheduler::schedule(Context context, double deadline, std::function<void()> work) {
    // Due main work from a serial task skips the queue; there, other serial work with the same
    // deadline would run before it.
    if (inSerialTask_ && context == Context::main && deadline <= now_) {
        handovers_.push_back(std::move(work));
        return;
    }
    push({deadline, context, 0, std::move(work)});
}

SimScheduler::RepeatingId SimScheduler::scheduleRepeating(Context context, double first, double interval,
                                                          RepeatingWork work) {
    // The id is an index, valid for good because entries are never removed.
    const RepeatingId id = repeating_.size();
    repeating_.push_back(std::make_unique<Repeating>(Repeating{context, first, interval, std::move(work)}));
    push({first, context, 0, {}, id});
    return id;
}

void SimScheduler::wake(RepeatingId id) {
    Repeating& r = *repeating_.at(id);
    if (!r.asleep) return;
    // An awake timer returned above, since a second queued item would make it fire twice per
    // deadline. The division below can round either way, so the two loops settle k on the first
    // deadline strictly after now, without going back to one already answered.
    r.asleep = false;
    // Work already due now ran before whatever wakes it, so the next deadline lies after now.
    auto k = static_cast<std::int64_t>((now_ - r.first) / r.interval) + 1;
    while (k > r.count + 1 && r.deadline(k - 1) > now_) --k;
    while (r.deadline(k) <= now_) ++k;
    // With first 1, interval 0.5 and count 2, a wake at 3.2 gives k = 5, deadline 3.5. Deadlines
    // 2.5 and 3.0 were missed, so slept is 5 - 3 = 2.
    r.slept = k - (r.count + 1);
    r.count = k;
    push({r.deadline(k), r.context, 0, {}, id});
}

void SimScheduler::push(Item item) {
    item.sequence = sequence_++;
    items_.push(std::move(item));
}

double SimScheduler::nextDeadline() const {
    return items_.empty() ? std::numeric_limits<double>::infinity() : items_.top().deadline;
}

void SimScheduler::runDue() {
    while (runNextUpTo(now_)) {
    }
}

void SimScheduler::advanceTo(double time) {
    while (runNextUpTo(time)) {
    }
    if (time > now_) now_ = time;
}

bool SimScheduler::runNextUpTo(double limit) {
    if (items_.empty() || items_.top().deadline > limit) return false;
    Item item = items_.top();
    items_.pop();
    // An overdue item runs at the current time; the clock never goes back.
    if (item.deadline > now_) now_ = item.deadline;
    runItem(std::move(item));
    return true;
}

void SimScheduler::runItem(Item item) {
    if (item.repeating == kOnce) {
        inContext(item.context, item.work);
        return;
    }
    // The next deadline takes its place in the order before the work runs, as if it
    // had been scheduled then.
    runRepeating(item.repeating, sequence_++);
}

void SimScheduler::runRepeating(RepeatingId id, std::uint64_t nextSequence) {
    Repeating& r = *repeating_[id];
    const std::int64_t slept = std::exchange(r.slept, 0);
    bool goOn = true;
    inContext(r.context, [&] { goOn = r.work(slept); });
    if (goOn || keepAwake_) {
        ++r.count;
        // Bypasses push(), which would assign a new sequence and put this behind work scheduled
        // during the run for the same deadline.
        items_.push({r.deadline(r.count), r.context, nextSequence, {}, id});
    } else {
        r.asleep = true;
    }
}

void SimScheduler::inContext(Context context, const std::function<void()>& work) {
    if (context != Context::serial) {
        work();
        return;
    }
    inSerialTask_ = true;
    work();
    inSerialTask_ = false;
    // Hand-overs made by this serial task run right after it, in the order made.
    std::vector<std::function<void()>> handovers;
    // Swapped out first, so the list being walked cannot change. The flag is already off, so due
    // main work that a hand-over schedules goes through the queue.
    handovers.swap(handovers_);
    for (auto& handover : handovers) handover();
}

}  // namespace velmora::sim
