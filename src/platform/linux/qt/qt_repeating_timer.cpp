/*
 * Calls a handler at first_ plus whole multiples of interval_, so lateness in one call does not
 * shift later ones. A handler that returns false leaves the timer asleep until wake() rejoins the
 * same grid.
 */
#include "platform/linux/qt/qt_repeating_timer.hpp"

#include <chrono>
#include <algorithm>

#include <QTimer>

namespace velmora::linux_platform {

QtRepeatingTimer::QtRepeatingTimer() : timer_(std::make_unique<QTimer>()) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
}

QtRepeatingTimer::~QtRepeatingTimer() = default;

void QtRepeatingTimer::start(double interval, std::function<bool()> handler) {
    interval_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    first_ = Clock::now() + interval_;
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this, handler = std::move(handler)] {
        next_ = indexAfter(Clock::now());
        if (handler()) {
            armNext();
        } else {
            asleep_ = true;
        }
    });
    armNext();
}

void QtRepeatingTimer::wake() {
    if (!asleep_) return;
    asleep_ = false;
    next_ = indexAfter(Clock::now());
    armNext();
}

// Index of the first deadline after now: with a 10 ms interval, 25 ms past first_ gives 3, so
// missed deadlines are skipped.
std::int64_t QtRepeatingTimer::indexAfter(Clock::time_point now) const {
    if (now < first_) return 0;
    return (now - first_) / interval_ + 1;
}

void QtRepeatingTimer::armNext() {
    const auto due = first_ + next_ * interval_;
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    // A handler that ran past its next deadline makes the delay negative; zero fires at once.
    timer_->start(std::max(delay, std::chrono::milliseconds(0)));
}

}  // namespace velmora::linux_platform
