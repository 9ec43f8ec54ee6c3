// Lateness of the receiver queue's 240 Hz timer under the scheduling the program can
// have: timer slack at the minimum (as the queue sets it), the kernel's default slack
// for comparison, a real-time priority from RealtimeKit where it grants one, and, when
// this process may set it itself (root), the same priority set directly.
//
//     realtime_timer [seconds] [busy-threads]     (default 10 s per row, 0 busy threads)
//
// Busy threads spin at normal priority for the whole run and compete with the timer
// for the CPUs, as a build or a game would.

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/base/event_loop_queue.hpp"
#include "platform/linux/base/monotonic_clock.hpp"
#include "platform/linux/base/realtime_priority.hpp"

namespace {

using velmora::linux_platform::EventLoopQueue;
using velmora::linux_platform::makeThreadRealtime;
using velmora::linux_platform::MonotonicClock;

constexpr double kInterval = 1.0 / 240;   // s
constexpr double kLeeway = 200e-6;        // s, as the frame timer asks
constexpr unsigned long kDefaultSlack = 50'000;  // ns, the kernel's default
constexpr int kPriority = 5;              // what the program asks RealtimeKit for

double now() { return MonotonicClock{}.now(); }

// Sets up the queue's thread; an empty answer means it is ready to measure, anything
// else says why the row is skipped.
using Setup = std::function<std::string()>;

struct Row {
    std::string name;
    Setup setup;
};

struct Result {
    std::string skipped;
    std::vector<double> lateness;  // s
};

Result measure(const Setup& setup, double duration) {
    Result result;
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    bool over = false;
    EventLoopQueue queue;
    queue.post([&] {
        result.skipped = setup();
        if (!result.skipped.empty()) {
            finished.set_value();
            return;
        }
        const double end = now() + duration;
        queue.startRepeatingTimer(kInterval, kLeeway, [&, end](std::int64_t) {
            const double at = now();
            if (over) return false;
            result.lateness.push_back(at - queue.firingDeadline());
            if (at >= end) {
                over = true;
                finished.set_value();
            }
            return true;
        });
    });
    done.wait();
    return result;
}

double rank(const std::vector<double>& sorted, double q) {
    const auto index = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(index, 1, sorted.size()) - 1];
}

void print(const std::string& name, Result result) {
    if (!result.skipped.empty()) {
        std::printf("%-34s not measured: %s\n", name.c_str(), result.skipped.c_str());
        return;
    }
    auto& l = result.lateness;
    std::sort(l.begin(), l.end());
    const auto overLeeway = l.end() - std::upper_bound(l.begin(), l.end(), kLeeway);
    const auto overFrame = l.end() - std::upper_bound(l.begin(), l.end(), kInterval);
    std::printf("%-34s %7zu %9.1f %9.1f %9.1f %10.1f %8td %8td\n", name.c_str(), l.size(),
                rank(l, 0.5) * 1e6, rank(l, 0.99) * 1e6, rank(l, 0.999) * 1e6, l.back() * 1e6,
                overLeeway, overFrame);
}

}  // namespace

int main(int argc, char** argv) {
    double duration = 10;
    long busy = 0;
    char* end = nullptr;
    if (argc > 1) duration = std::strtod(argv[1], &end);
    const bool durationBad = argc > 1 && (end == argv[1] || *end != '\0' || !(duration > 0) || duration > 3600);
    if (argc > 2) busy = std::strtol(argv[2], &end, 10);
    const bool busyBad = argc > 2 && (end == argv[2] || *end != '\0' || busy < 0 || busy > 16);
    if (argc > 3 || durationBad || busyBad) {
        std::fprintf(stderr, "usage: %s [seconds] [busy-threads]   (default 10, 0; at most 3600, 16)\n",
                     argv[0]);
        return 2;
    }

    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    for (long i = 0; i < busy; ++i)
        spinners.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });

    const std::vector<Row> rows = {
        {"minimum slack (as velmora runs)", [] { return std::string(); }},
        {"default slack (50 us)",
         [] {
             prctl(PR_SET_TIMERSLACK, kDefaultSlack);
             return std::string();
         }},
        {"RealtimeKit, round-robin " + std::to_string(kPriority),
         [] {
             const auto outcome = makeThreadRealtime(kPriority, 1.0);
             return outcome.granted ? std::string() : outcome.reason;
         }},
        {"round-robin " + std::to_string(kPriority) + " set directly",
         [] {
             const sched_param param{kPriority};
             const int failed = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
             return failed == 0 ? std::string() : std::string("this process may not (") + std::strerror(failed) + ")";
         }},
    };

    std::printf("240 Hz for %.1f s per row, %ld busy threads at normal priority; lateness in microseconds\n",
                duration, busy);
    std::printf("%-34s %7s %9s %9s %9s %10s %8s %8s\n", "", "ticks", "median", "p99", "p99.9", "max",
                ">200us", ">1frame");
    for (const Row& row : rows) print(row.name, measure(row.setup, duration));

    stop = true;
    for (auto& t : spinners) t.join();
    return 0;
}
