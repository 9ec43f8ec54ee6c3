#include "platform/linux/qt/qt_main_queue.hpp"

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "platform/linux/base/failure_report.hpp"

namespace velmora::linux_platform {

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(std::function<void()> work) {
    // Queued calls to one object are posted events, delivered in the order posted
    // whichever thread posts them.
    QMetaObject::invokeMethod(
        context_.get(), [work = std::move(work)] { runGuarded("main queue: posted work", work); },
        Qt::QueuedConnection);
}

CancelToken QtMainQueue::postAfter(double delay, std::function<void()> work) {
    CancelToken token = CancelToken::make();
    // Rounded up: never earlier than asked. Qt timers count whole milliseconds in an int.
    const double milliseconds = std::clamp(std::ceil(delay * 1000), 0.0, double{INT_MAX});
    QTimer::singleShot(std::chrono::milliseconds(static_cast<int>(milliseconds)), Qt::PreciseTimer,
                       context_.get(), [token, work = std::move(work)] {
                           if (!token.cancelled()) runGuarded("main queue: delayed work", work);
                       });
    return token;
}

}  // namespace velmora::linux_platform
