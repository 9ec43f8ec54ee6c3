/*
 * Runs a handler on Qt's event loop at an interval given in seconds and rounded to whole
 * milliseconds: 0.0166 becomes 17 ms.
 */
#include "platform/linux/qt_repeating_timer.hpp"

#include <chrono>
#include <cmath>

#include <QTimer>

namespace velmora::linux_platform {

QtRepeatingTimer::QtRepeatingTimer() : timer_(std::make_unique<QTimer>()) {}

QtRepeatingTimer::~QtRepeatingTimer() = default;

void QtRepeatingTimer::start(double interval, std::function<void()> handler) {
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), std::move(handler));
    timer_->start(std::chrono::milliseconds(std::lround(interval * 1000)));
}

}  // namespace velmora::linux_platform
