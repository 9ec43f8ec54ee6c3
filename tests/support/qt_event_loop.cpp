#include "support/qt_event_loop.hpp"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace velmora::test {

namespace {

// Runs the event loop for one short step, sleeping while there is nothing to do.
void serveStep() {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(5), &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer patience(timeout);
    while (!done()) {
        if (patience.hasExpired()) return done();
        serveStep();
    }
    return true;
}

void serveFor(std::chrono::milliseconds span) {
    QDeadlineTimer until(span);
    while (!until.hasExpired()) serveStep();
}

}  // namespace velmora::test
