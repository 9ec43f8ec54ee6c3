#pragma once

#include <memory>

#include "platform/repeating_timer.hpp"

class QTimer;

namespace velmora::linux_platform {

// A repeating timer on Qt's main loop. Main thread, with the application object.
class QtRepeatingTimer final : public RepeatingTimer {
public:
    QtRepeatingTimer();
    ~QtRepeatingTimer() override;
    QtRepeatingTimer(const QtRepeatingTimer&) = delete;
    QtRepeatingTimer& operator=(const QtRepeatingTimer&) = delete;

    void start(double interval, std::function<void()> handler) override;

private:
    std::unique_ptr<QTimer> timer_;
};

}  // namespace velmora::linux_platform
