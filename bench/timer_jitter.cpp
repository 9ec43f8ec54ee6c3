// Lateness of the receiver queue's 240 Hz timer, side by side with a plain loop of
// relative sleeps, both running over the same seconds on the same machine.
//
//     timer_jitter [seconds]     (default 10)

#include <sys/prctl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <thread>
#include <vector>

#include "lateness_summary.hpp"
#include "platform/linux/base/event_loop_queue.hpp"
#include "platform/linux/base/monotonic_clock.hpp"

namespace {

using velmora::bench::LatenessSummary;
using velmora::bench::summarizeLateness;
using velmora::linux_platform::EventLoopQueue;
using velmora::linux_platform::MonotonicClock;

constexpr double kInterval = 1.0 / 240;  // s
// Both the leeway given to the queue's timer and the threshold the two rows are counted against.
// The heading in main spells out 200 us as text and has to change along with it.
constexpr double kLeeway = 200e-6;       // s, as the frame timer asks

double now() { return MonotonicClock{}.now(); }

// The event-loop queue's timer: lateness against the deadline each fire answers.
std::vector<double> measureQueue(double duration, std::size_t& missedDeadlines) {
    std::vector<double> lateness;
    lateness.reserve(static_cast<std::size_t>(duration / kInterval) + 16);
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    // Set by the first fire at or past the end. A later fire then turns back before it touches
    // lateness, which the caller may be taking by then, or sets the promise again, which would
    // throw.
    bool over = false;
    double previous = 0;
    // Declared last so that it is destroyed first, before the locals its callbacks hold by
    // reference.
    EventLoopQueue queue;
    queue.post([&] {
        const double end = now() + duration;
        queue.startRepeatingTimer(kInterval, kLeeway, [&, end](std::int64_t) {
            // Read before anything else, so that the callback's own work does not count as
            // lateness.
            const double at = now();
            if (over) return false;
            const double deadline = queue.firingDeadline();
            // The gap between two answered deadlines, in intervals, less one, is how many were
            // skipped: 12.5 ms is 3 intervals, so 2 missed. Rounding absorbs floating-point noise;
            // the first fire has no predecessor.
            if (!lateness.empty())
                missedDeadlines += static_cast<std::size_t>(
                    std::max(0L, std::lround((deadline - previous) / kInterval) - 1));
            previous = deadline;
            lateness.push_back(at - deadline);
            if (at >= end) {
                over = true;
                finished.set_value();
            }
            return true;
        });
    });
    done.wait();
    return lateness;
}

// The plain way: sleep 1/240 s, relative, again and again; lateness against the
// schedule that was meant, t0 + k / 240.
std::vector<double> measureSleepLoop(double duration) {
    std::vector<double> lateness;
    const auto ticks = static_cast<std::size_t>(std::llround(duration / kInterval));
    lateness.reserve(ticks);
    const timespec step{0, std::lround(kInterval * 1e9)};
    const double start = now();
    for (std::size_t k = 1; k <= ticks; ++k) {
        // Flag 0 makes the sleep relative, so an overrun pushes back every later tick: at 60 us
        // over per round, tick 100 is 6 ms late and the loop outlasts duration.
        clock_nanosleep(CLOCK_MONOTONIC, 0, &step, nullptr);
        lateness.push_back(now() - (start + static_cast<double>(k) * kInterval));
    }
    return lateness;
}

void printRow(const char* name, const LatenessSummary& s) {
    std::printf("%-26s %7zu %10.1f %10.1f %10.1f %12zu\n", name, s.ticks, s.median * 1e6,
                s.p99 * 1e6, s.max * 1e6, s.beyond);
}

}  // namespace

int main(int argc, char** argv) {
    double duration = 10;  // s
    if (argc > 1) {
        char* end = nullptr;
        duration = std::strtod(argv[1], &end);
        // !(duration > 0) also turns away NaN, which duration <= 0 would let through; *end catches
        // trailing text, as in 10s.
        if (argc > 2 || end == argv[1] || *end != '\0' || !(duration > 0) || duration > 3600) {
            std::fprintf(stderr, "usage: %s [seconds]   (0 < seconds <= 3600, default 10)\n",
                         argv[0]);
            return 2;
        }
    }

    // A new thread inherits its creator's current slack, so the value read here is the one the
    // sleeper starts with.
    const long sleeperSlack = prctl(PR_GET_TIMERSLACK);
    std::size_t missed = 0;
    std::vector<double> sleepLateness;
    std::thread sleeper([&] { sleepLateness = measureSleepLoop(duration); });
    const std::vector<double> queueLateness = measureQueue(duration, missed);
    sleeper.join();

    std::printf("240 Hz for %.1f s; lateness = actual - scheduled deadline, in microseconds\n",
                duration);
    std::printf("%-26s %7s %10s %10s %10s %12s\n", "", "ticks", "median", "p99", "max",
                "over 200 us");
    printRow("EventLoopQueue timer", summarizeLateness(queueLateness, kLeeway));
    printRow("relative sleep loop", summarizeLateness(sleepLateness, kLeeway));
    std::printf("timer deadlines missed and coalesced: %zu; sleep loop timer slack: %ld ns\n",
                missed, sleeperSlack);
    return 0;
}
