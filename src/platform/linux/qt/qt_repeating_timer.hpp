#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/repeating_timer.hpp"

class QTimer;

namespace velmora::linux_platform {

// A repeating timer on Qt's main loop, kept on its grid by re-arming a single shot at
// each deadline. Main thread, with the application object.
class QtRepeatingTimer final : public RepeatingTimer {
public:
    QtRepeatingTimer();
    ~QtRepeatingTimer() override;
    QtRepeatingTimer(const QtRepeatingTimer&) = delete;
    QtRepeatingTimer& operator=(const QtRepeatingTimer&) = delete;

    void start(double interval, std::function<bool()> handler) override;
    void wake() override;

private:
    using Clock = std::chrono::steady_clock;
    std::int64_t indexAfter(Clock::time_point now) const;
    void armNext();

    std::unique_ptr<QTimer> timer_;
    Clock::time_point first_;
    Clock::duration interval_{};
    std::int64_t next_ = 0;
    bool asleep_ = false;
};

}  // namespace velmora::linux_platform
