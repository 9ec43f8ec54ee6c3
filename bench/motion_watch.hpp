#pragma once

// Pointer motion as a client of the window system sees it, read on a thread of its own:
// an X client, or a Wayland client covering every output.

#include <poll.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/wayland_observer.hpp"
#include "support/x_observer.hpp"

namespace velmora::test {

// ns of CLOCK_MONOTONIC, the clock the observers stamp their events with.
inline std::uint64_t monotonicNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
}

class MotionWatch {
public:
    // `display` is an X display name, or a Wayland socket when `wayland` is set.
    MotionWatch(const std::string& display, bool wayland)
        : thread_([this, display, wayland] { wayland ? runOnWayland(display) : runOnX(display); }) {}
    ~MotionWatch() {
        stop_ = true;
        thread_.join();
    }

    std::size_t count() const {
        const std::scoped_lock lock(mutex_);
        return arrivals_.size();
    }
    std::uint64_t last() const {
        const std::scoped_lock lock(mutex_);
        return arrivals_.empty() ? 0 : arrivals_.back();
    }
    // The arrival of motion number `index`, once it has come.
    std::uint64_t at(std::size_t index) const {
        const std::scoped_lock lock(mutex_);
        return index < arrivals_.size() ? arrivals_[index] : 0;
    }
    std::vector<std::uint64_t> arrivals() const {
        const std::scoped_lock lock(mutex_);
        return arrivals_;
    }

private:
    void runOnX(const std::string& display) {
        XObserver x(display);
        while (!stop_) {
            pollfd p{x.connectionNumber(), POLLIN, 0};
            poll(&p, 1, 20);
            x.takeEvents();
            const std::scoped_lock lock(mutex_);
            for (const SeenEvent& e : x.seen())
                if (e.kind == SeenEvent::Kind::motion) arrivals_.push_back(e.receivedAt);
            x.forget();
        }
    }
    void runOnWayland(const std::string& socket) {
        WaylandObserver observer(socket);
        while (!stop_) {
            observer.waitForEvents(0.02);
            const std::scoped_lock lock(mutex_);
            for (const WaylandSeen& e : observer.seen())
                if (e.kind == WaylandSeen::Kind::motion) arrivals_.push_back(e.receivedAt);
            observer.forget();
        }
    }

    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::uint64_t> arrivals_;
    std::thread thread_;
};

}  // namespace velmora::test
