// The real program under a flood of aim packets: the fake bluetoothd sends 2,000 aim
// writes a second (every second, 50 of them back to back in one connection event) while
// the aim circles, so that every frame tick moves the pointer. Runs velmora on X11 with
// its own Xvfb and private bus, like the end-to-end tests, with --record.
//
//     aim_flood [seconds] [writes per second] [burst] [rr]     (default 60 2000 50)
//
// With "rr" the receiver thread is put on round-robin priority 5 from outside, as a
// grant from RealtimeKit would do it (needs root).
//
// Reports:
//   lost       writes sent minus the aim values the program received, counted from its
//              recorded session (one "write" line per batch it was handed);
//   ticks/s    pointer motions the X server reported in each whole second of the flood
//              (the aim circles fast enough that each 240 Hz tick moves the pointer);
//   latency    from a write going out to the first pointer motion after it (p50, p99),
//              and from a write going out to the program handling it (its recorded time);
//   memory     the program's resident set at the end minus after the warm-up;
//   CPU        the receiver thread's share of one core over the flood.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/velmora_session.hpp"
#include "motion_watch.hpp"
#include "receiver_thread.hpp"
#include "support/packets.hpp"

namespace {

using namespace velmora::test;
using namespace std::chrono_literals;

constexpr double kWarmUp = 5;            // s of the flood before memory and ticks count
constexpr double kCircleRadius = 8;      // degrees of aim
constexpr double kCirclePeriod = 2;      // s per turn: about 2.5 pixels a tick on the main display
constexpr double kTickGoal = 239;        // frame ticks a second
constexpr double kMemoryGoal = 1 << 20;  // bytes of growth after the warm-up
constexpr double kPi = 3.141592653589793;

long residentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) * 1024;
    }
    return -1;
}

// What the recorded session says the program was handed: the program's clock (s) at
// each aim value, in order.
std::vector<double> receivedAt(const std::filesystem::path& record) {
    std::vector<double> times;
    std::ifstream in(record);
    double at = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "at") {
            words >> at;
        } else if (command == "write") {
            for (std::string word; words >> word;) {
                if (word.rfind("from=", 0) != 0) times.push_back(at);
            }
        }
    }
    return times;
}

double rank(std::vector<double> values, double q) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(index, 1, values.size()) - 1];
}

bool readCount(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
    long seconds = 60;
    long rate = 2000;
    long burst = 50;
    const bool realtime = argc > 1 && std::string(argv[argc - 1]) == "rr";
    const int counts = realtime ? argc - 1 : argc;
    if ((counts > 1 && !readCount(argv[1], 6, 3600, seconds)) ||
        (counts > 2 && !readCount(argv[2], 1, 20000, rate)) || (counts > 3 && !readCount(argv[3], 1, 1000, burst)) ||
        counts > 4 || burst > rate) {
        std::fprintf(stderr, "usage: %s [seconds 6..3600] [writes per second] [burst <= writes per second] [rr]\n",
                     argv[0]);
        return 2;
    }
    const auto record = std::filesystem::temp_directory_path() / ("velmora-flood-" + std::to_string(getpid()) + ".velmora");
    try {
        SessionOptions options;
        options.arguments = {"--record", record.string()};
        VelmoraSession session(options);
        if (!session.waitUntilAdvertised(10)) {
            std::fprintf(stderr, "velmora did not come up\n");
            return 1;
        }
        const pid_t pid = session.velmora().pid();
        if (realtime && !makeReceiverRealtime(pid)) {
            std::fprintf(stderr, "cannot put the receiver thread on round-robin priority\n");
            return 1;
        }
        MotionWatch motion(session.xvfb().displayName(), false);
        const double cpuAtStart = receiverCpuSeconds(pid);

        std::vector<std::uint64_t> sent;
        sent.reserve(static_cast<std::size_t>(seconds * rate + burst));
        const std::uint64_t start = monotonicNanoseconds();
        const auto aimAt = [&](std::uint64_t t) {
            const double turn = 2 * kPi * static_cast<double>(t - start) * 1e-9 / kCirclePeriod;
            return aim(kCircleRadius * std::cos(turn), kCircleRadius * std::sin(turn), watchStamp());
        };
        long rssAfterWarmUp = -1;
        std::uint64_t floodEnd = start + static_cast<std::uint64_t>(seconds) * 1'000'000'000u;
        for (long second = 0; second < seconds; ++second) {
            if (second == static_cast<long>(kWarmUp)) rssAfterWarmUp = residentBytes(pid);
            const std::uint64_t from = start + static_cast<std::uint64_t>(second) * 1'000'000'000u;
            // The burst half way through each second, the rest spread evenly around it.
            const long single = rate - burst;
            for (long i = 0; i <= single; ++i) {
                if (i == single / 2) {
                    std::vector<std::vector<std::uint8_t>> values;
                    for (long b = 0; b < burst; ++b) values.push_back(aimAt(monotonicNanoseconds()));
                    for (const std::uint64_t at : session.bus().writeBurst(kWatch, values)) sent.push_back(at);
                }
                if (i == single) break;
                const std::uint64_t due = from + static_cast<std::uint64_t>(i) * 1'000'000'000u / static_cast<std::uint64_t>(single);
                while (monotonicNanoseconds() < due) std::this_thread::sleep_for(std::chrono::nanoseconds(due - monotonicNanoseconds()));
                sent.push_back(session.bus().write(kWatch, aimAt(monotonicNanoseconds())));
            }
        }
        floodEnd = monotonicNanoseconds();
        const double cpuUsed = receiverCpuSeconds(pid) - cpuAtStart;
        // Let the last packets land and the glide come to rest.
        std::this_thread::sleep_for(500ms);
        const long rssAtEnd = residentBytes(pid);
        const auto motions = motion.arrivals();
        kill(pid, SIGTERM);
        const auto status = session.velmora().waitForExit(10);
        if (status != 0) {
            std::fprintf(stderr, "velmora did not end cleanly (status %d)\n", status ? *status : -1);
            return 1;
        }

        const auto received = receivedAt(record);
        std::filesystem::remove(record);
        // Only the flood's own writes: the recording holds nothing else from the watch.
        const long lost = static_cast<long>(sent.size()) - static_cast<long>(received.size());

        std::vector<double> ticks;
        const std::uint64_t countFrom = start + static_cast<std::uint64_t>(kWarmUp * 1e9);
        for (std::uint64_t from = countFrom; from + 1'000'000'000u <= floodEnd; from += 1'000'000'000u) {
            ticks.push_back(static_cast<double>(std::count_if(motions.begin(), motions.end(), [&](std::uint64_t m) {
                return m >= from && m < from + 1'000'000'000u;
            })));
        }

        std::vector<double> toMotion;
        toMotion.reserve(sent.size());
        for (const std::uint64_t at : sent) {
            const auto next = std::upper_bound(motions.begin(), motions.end(), at);
            if (next != motions.end()) toMotion.push_back(static_cast<double>(*next - at) * 1e-9);
        }
        std::vector<double> toProgram;
        if (lost == 0) {
            for (std::size_t i = 0; i < sent.size(); ++i)
                toProgram.push_back(received[i] - static_cast<double>(sent[i]) * 1e-9);
        }

        const double slowestSecond = ticks.empty() ? NAN : *std::min_element(ticks.begin(), ticks.end());
        const double growth = static_cast<double>(rssAtEnd - rssAfterWarmUp);
        std::printf("x11: %ld s of %ld aim writes a second (%ld of them in one burst each second), %zu writes%s\n",
                    seconds, rate, burst, sent.size(), realtime ? ", receiver thread round-robin 5" : "");
        std::printf("  lost: %ld of %zu (the program's recording holds %zu)\n", lost, sent.size(), received.size());
        const auto shortSeconds = std::count_if(ticks.begin(), ticks.end(), [](double n) { return n < kTickGoal; });
        std::printf("  ticks/s after %.0f s warm-up: slowest second %.0f, median %.0f, %td of %zu s below %.0f (%s)\n",
                    kWarmUp, slowestSecond, rank(ticks, 0.5), shortSeconds, ticks.size(), kTickGoal,
                    shortSeconds == 0 ? "met" : "MISSED");
        std::printf("  write -> next X motion: p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", rank(toMotion, 0.5) * 1e3,
                    rank(toMotion, 0.99) * 1e3, rank(toMotion, 1.0) * 1e3);
        if (!toProgram.empty()) {
            std::printf("  write -> handled by the program: p50 %.2f ms  p99 %.2f ms  max %.2f ms\n",
                        rank(toProgram, 0.5) * 1e3, rank(toProgram, 0.99) * 1e3, rank(toProgram, 1.0) * 1e3);
        }
        std::printf("  resident memory: %.1f MB after warm-up, %.1f MB at the end, growth %.0f kB (goal < 1024 kB: %s)\n",
                    static_cast<double>(rssAfterWarmUp) / 1048576, static_cast<double>(rssAtEnd) / 1048576,
                    growth / 1024, growth < kMemoryGoal ? "met" : "MISSED");
        std::printf("  receiver thread CPU: %.1f %% of a core\n",
                    100 * cpuUsed / (static_cast<double>(floodEnd - start) * 1e-9));
        return lost == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::filesystem::remove(record);
        std::fprintf(stderr, "aim_flood: %s\n", e.what());
        return 1;
    }
}
