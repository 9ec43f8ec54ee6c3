// CPU time of the real program, from /proc/PID/stat (utime + stime), and its wake-ups,
// from the voluntary context switches in /proc/PID/task/*/status: at rest (advertising,
// no watch), while a watch streams 100 aim packets a second, and at rest again once the
// watch has gone silent, the watchdog has acted and the panel is still again. Runs
// velmora on a private bus and its own servers (Xvfb; sway or KWin too on Wayland), like
// the end-to-end tests.
//
//     velmora_cpu [seconds] [x11|sway|kwin|gnome]     (default 60 for each of the two phases, x11)
//
// For scale, both phases also time a bare loop that only wakes 240 times a second on a
// timerfd, in this process: the least any 240 Hz timer costs on this machine. Streaming is
// given as a multiple of it, measured over the same window.

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "desktop_session.hpp"
#include "support/packets.hpp"

namespace {

using namespace velmora::test;

constexpr double kGoalAtRest = 0.05;     // % of one core
constexpr double kGoalStreaming = 2.0;   // % of one core
constexpr double kPacketRate = 100;      // aim packets per second
constexpr double kCircleDegrees = 6;     // the aim goes round a circle this wide...
constexpr double kCirclePeriod = 2;      // ...once in this many seconds

double monotonic() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// utime + stime in seconds, and the name, of a /proc stat file.
struct CpuTime {
    std::string name;
    double seconds = 0;
    long wakeups = 0;
};

// A thread's voluntary context switches: each is a sleep that something ended.
long readWakeups(const std::filesystem::path& statusFile) {
    std::ifstream in(statusFile);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(24));
    return 0;
}
CpuTime readStat(const std::filesystem::path& statFile) {
    std::ifstream in(statFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return {};
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // Fields 3 to 15; utime and stime are 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14) ticks += std::stod(field);
    return {text.substr(open + 1, close - open - 1), ticks / static_cast<double>(sysconf(_SC_CLK_TCK))};
}

// Every thread's CPU seconds by thread id, and the process's.
struct Snapshot {
    double process = 0;
    std::map<int, CpuTime> threads;
};
Snapshot snapshot(pid_t pid) {
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    Snapshot s;
    s.process = readStat(proc / "stat").seconds;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator(proc / "task", ignored)) {
        CpuTime& thread = s.threads[std::stoi(task.path().filename())];
        thread = readStat(task.path() / "stat");
        thread.wakeups = readWakeups(task.path() / "status");
    }
    return s;
}

// Prints the phase's figures; returns the program's share of one core (%).
double report(const char* phase, const Snapshot& before, const Snapshot& after, double wall, double goal) {
    const double percent = 100 * (after.process - before.process) / wall;
    long wakeups = 0;
    for (const auto& [tid, thread] : after.threads) {
        const auto found = before.threads.find(tid);
        wakeups += thread.wakeups - (found == before.threads.end() ? 0 : found->second.wakeups);
    }
    std::printf("%-34s %6.2f%% of one core over %.0f s   goal < %.2f%%: %s   %.1f wake-ups/s", phase, percent,
                wall, goal, percent < goal ? "met" : "MISSED", static_cast<double>(wakeups) / wall);
    if (wakeups > 0) std::printf(", %.1f us each", percent / 100 * wall / static_cast<double>(wakeups) * 1e6);
    std::printf("\n");
    for (const auto& [tid, thread] : after.threads) {
        const auto found = before.threads.find(tid);
        const bool old = found != before.threads.end();
        const double spent = thread.seconds - (old ? found->second.seconds : 0);
        const long woke = thread.wakeups - (old ? found->second.wakeups : 0);
        std::printf("    %-18s %6.2f%%  %7.1f wake-ups/s\n", thread.name.c_str(), 100 * spent / wall,
                    static_cast<double>(woke) / wall);
    }
    return percent;
}

long totalWakeups(const Snapshot& s) {
    long total = 0;
    for (const auto& [tid, thread] : s.threads) total += thread.wakeups;
    return total;
}

// Start-up and the panel's animations (the watch-lost toast shows for 1.8 s) are not
// rest: waits until a whole second passes with at most kQuietWakeups, at most
// kMostSettling seconds, and says how long that took.
constexpr long kQuietWakeups = 2;
constexpr double kMostSettling = 15;  // s
void waitUntilQuiet(pid_t pid) {
    const double start = monotonic();
    long before = totalWakeups(snapshot(pid));
    while (monotonic() - start < kMostSettling) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long now = totalWakeups(snapshot(pid));
        if (now - before <= kQuietWakeups) break;
        before = now;
    }
    std::printf("    (quiet %.0f s after the phase before)\n", monotonic() - start);
}

// The bare 240 Hz wake-up: CPU seconds of its own thread over `seconds`, and its wake-ups.
struct BareCost {
    double seconds = 0;
    long wakeups = 0;

    void print(double wall) const {
        std::printf("    (a bare 240 Hz timerfd loop here: %.2f%% of one core, %.1f us a wake-up)\n",
                    100 * seconds / wall, wakeups > 0 ? seconds / static_cast<double>(wakeups) * 1e6 : 0.0);
    }
};
BareCost bareTimerCost(double seconds) {
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const long interval = std::lround(1e9 / 240);
    const itimerspec period{{0, interval}, {0, interval}};
    timerfd_settime(fd, 0, &period, nullptr);
    timespec start{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    const double end = monotonic() + seconds;
    long wakeups = 0;
    while (monotonic() < end) {
        std::uint64_t expirations = 0;
        if (read(fd, &expirations, sizeof expirations) < 0) break;
        ++wakeups;
    }
    timespec stop{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &stop);
    close(fd);
    return {static_cast<double>(stop.tv_sec - start.tv_sec) + static_cast<double>(stop.tv_nsec - start.tv_nsec) * 1e-9,
            wakeups};
}

}  // namespace

int main(int argc, char** argv) {
    double duration = 60;  // s per phase
    const std::string desktop = argc > 2 ? argv[2] : "x11";
    if (argc > 1) {
        char* end = nullptr;
        duration = std::strtod(argv[1], &end);
        if (argc > 3 || end == argv[1] || *end != '\0' || !(duration >= 1) || duration > 3600 ||
            !isDesktopName(desktop)) {
            std::fprintf(stderr, "usage: %s [seconds] [x11|sway|kwin|gnome]   (1 to 3600 per phase, default 60)\n",
                         argv[0]);
            return 2;
        }
    }
    try {
        const auto compositor = startCompositor(desktop);
        VelmoraSession session(optionsFor(compositor.get()));
        std::printf("%s\n", desktop.c_str());
        if (!grantWhereAsked(compositor.get()) || !session.waitUntilAdvertised(10)) {
            std::fprintf(stderr, "velmora did not come up\n");
            return 1;
        }
        const pid_t pid = session.velmora().pid();

        waitUntilQuiet(pid);
        BareCost bare;
        std::thread floor([&] { bare = bareTimerCost(duration); });
        Snapshot before = snapshot(pid);
        double start = monotonic();
        floor.join();
        double wall = monotonic() - start;
        report("at rest (advertising, no watch)", before, snapshot(pid), wall, kGoalAtRest);
        bare.print(duration);

        floor = std::thread([&] { bare = bareTimerCost(duration); });
        before = snapshot(pid);
        start = monotonic();
        long packets = 0;
        for (double next = start; next < start + duration; next += 1 / kPacketRate) {
            const timespec at{static_cast<time_t>(next),
                              static_cast<long>((next - std::floor(next)) * 1e9)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
            const double phase = 2 * 3.141592653589793 * (next - start) / kCirclePeriod;
            session.bus().write(kWatch, aim(kCircleDegrees / 2 * std::cos(phase),
                                            kCircleDegrees / 2 * std::sin(phase), watchStamp()));
            ++packets;
        }
        wall = monotonic() - start;
        const Snapshot after = snapshot(pid);
        floor.join();
        const double streaming = report("streaming 100 aim packets/s", before, after, wall, kGoalStreaming);
        std::printf("    (%ld packets sent, %.1f a second)\n", packets, static_cast<double>(packets) / wall);
        bare.print(duration);
        if (bare.seconds > 0)
            std::printf("    streaming costs %.2fx the bare loop (goal at most 2x)\n",
                        streaming / 100 * wall / bare.seconds);

        // The watchdog acts 1.5 s after the last packet; the rest is quiet again.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        waitUntilQuiet(pid);
        before = snapshot(pid);
        start = monotonic();
        std::this_thread::sleep_for(std::chrono::duration<double>(duration));
        report("at rest (watch lost)", before, snapshot(pid), monotonic() - start, kGoalAtRest);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora_cpu: %s\n", e.what());
        return 1;
    }
}
