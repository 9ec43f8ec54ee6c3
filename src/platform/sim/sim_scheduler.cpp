#include "platform/sim/sim_scheduler.hpp"

#include <limits>
#include <utility>

namespace velmora::sim {

bool SimScheduler::Later::operator()(const Item& a, const Item& b) const {
    if (a.deadline != b.deadline) return a.deadline > b.deadline;
    if (a.context != b.context) return a.context > b.context;
    return a.sequence > b.sequence;
}

void SimScheduler::schedule(Context context, double deadline, std::function<void()> work) {
    if (inSerialTask_ && context == Context::main && deadline <= now_) {
        handovers_.push_back(std::move(work));
        return;
    }
    push({deadline, context, 0, std::move(work)});
}

void SimScheduler::scheduleRepeating(Context context, double first, double interval,
                                     std::function<void()> work) {
    push({first, context, 0, std::move(work), first, interval, 0});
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
    if (item.deadline > now_) now_ = item.deadline;
    runItem(std::move(item));
    return true;
}

void SimScheduler::runItem(Item item) {
    const bool repeating = item.interval > 0;
    if (repeating) {
        Item next = item;
        next.count = item.count + 1;
        next.deadline = item.first + static_cast<double>(next.count) * item.interval;
        push(std::move(next));
    }
    if (item.context != Context::serial) {
        item.work();
        return;
    }
    inSerialTask_ = true;
    item.work();
    inSerialTask_ = false;
    // Hand-overs made by this serial task run right after it, in the order made.
    std::vector<std::function<void()>> handovers;
    handovers.swap(handovers_);
    for (auto& work : handovers) work();
}

}  // namespace velmora::sim
