#pragma once

#include <memory>

#include "platform/main_queue.hpp"

class QObject;

namespace velmora::linux_platform {

// The main queue on Qt's event loop. Construct it on the main thread once the
// application object exists; work still pending when it is destroyed never runs.
class QtMainQueue final : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    void post(std::function<void()> work) override;
    CancelToken postAfter(double delay, std::function<void()> work) override;

private:
    // Lives in the main thread: the queued calls and timers are delivered to it there.
    std::unique_ptr<QObject> context_;
};

}  // namespace velmora::linux_platform
