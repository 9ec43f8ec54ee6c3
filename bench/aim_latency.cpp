// Added latency of the real program: from the moment the fake bluetoothd sends the
// WriteValue of an aim packet to the moment a client reads the first pointer motion it
// causes (an X client on X11, a Wayland client covering every output on sway and KWin).
// Runs velmora on a private bus and its own servers, like the end-to-end tests.
//
//     aim_latency [samples] [rr] [x11|sway|kwin|gnome]     (default 1000 samples on x11)
//
// With "rr" the program's receiver thread is put on round-robin priority 5 from outside,
// as a grant from RealtimeKit would do it (needs root; for machines without RealtimeKit).
//
// Each sample waits until the pointer has come to rest, then aims at the other of two
// points, so that every packet moves the pointer. The motion is posted at the next
// 240 Hz frame tick, so up to one frame interval (4.2 ms) of the figure is the wait for
// the tick.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "desktop_session.hpp"
#include "motion_watch.hpp"
#include "receiver_thread.hpp"
#include "support/packets.hpp"

namespace {

using namespace velmora::test;

constexpr std::uint64_t kQuiet = 30'000'000;        // ns without motion: at rest
constexpr std::uint64_t kGiveUp = 1'000'000'000;    // ns to wait for a motion
constexpr std::uint64_t kFreshStream = 250'000'000; // ns; after 0.3 s a sample only re-anchors
constexpr long kTickInterval = 4'166'667;          // ns
constexpr double kAimLeft = 4;                      // degrees either side of centre
constexpr double kGoal = 4.2e-3 + 1e-3;             // s: one frame interval plus 1 ms

double rank(const std::vector<double>& sorted, double q) {
    const auto index = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(index, 1, sorted.size()) - 1];
}

}  // namespace

int main(int argc, char** argv) {
    long samples = 1000;
    bool realtime = false;
    std::string desktop = "x11";
    bool fault = false;
    if (argc > 1) {
        char* end = nullptr;
        samples = std::strtol(argv[1], &end, 10);
        fault = end == argv[1] || *end != '\0' || samples < 1 || samples > 100000;
    }
    for (int i = 2; i < argc && !fault; ++i) {
        const std::string word = argv[i];
        if (word == "rr") {
            realtime = true;
        } else if (isDesktopName(word)) {
            desktop = word;
        } else {
            fault = true;
        }
    }
    if (fault) {
        std::fprintf(stderr, "usage: %s [samples] [rr] [x11|sway|kwin|gnome]   (1 to 100000 samples, default 1000)\n",
                     argv[0]);
        return 2;
    }
    try {
        const auto compositor = startCompositor(desktop);
        VelmoraSession session(optionsFor(compositor.get()));
        if (!grantWhereAsked(compositor.get()) || !session.waitUntilAdvertised(10)) {
            std::fprintf(stderr, "velmora did not come up\n");
            return 1;
        }
        if (realtime && !makeReceiverRealtime(session.velmora().pid())) {
            std::fprintf(stderr, "cannot put the receiver thread on round-robin priority\n");
            return 1;
        }
        MotionWatch motion(compositor ? compositor->socket() : session.xvfb().displayName(), compositor != nullptr);

        std::vector<double> latency;
        latency.reserve(static_cast<std::size_t>(samples));
        long missed = 0;
        bool right = false;
        std::mt19937 random(240);
        std::uniform_int_distribution<long> phase(0, kTickInterval);
        std::uint64_t lastWrite = 0;
        while (static_cast<long>(latency.size()) + missed < samples) {
            right = !right;
            // At rest: nothing moved for a while, so the next motion is this packet's.
            const std::uint64_t restDeadline = monotonicNanoseconds() + kGiveUp;
            while (monotonicNanoseconds() - motion.last() < kQuiet && monotonicNanoseconds() < restDeadline)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            // Rest is found by motions, which come at ticks: a random wait spreads the
            // packets over the tick interval as a watch's would be.
            std::this_thread::sleep_for(std::chrono::nanoseconds(phase(random)));
            const auto packet = aim(right ? -kAimLeft : kAimLeft, 0, watchStamp());
            if (monotonicNanoseconds() - lastWrite > kFreshStream) {
                // A sample after a pause only re-anchors the glide: not measured.
                lastWrite = session.bus().write(kWatch, packet);
                continue;
            }
            const std::size_t before = motion.count();
            lastWrite = session.bus().write(kWatch, packet);
            const std::uint64_t deadline = lastWrite + kGiveUp;
            while (motion.count() == before && monotonicNanoseconds() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const std::uint64_t arrived = motion.at(before);
            if (arrived > lastWrite) {
                latency.push_back(static_cast<double>(arrived - lastWrite) * 1e-9);
            } else {
                ++missed;
            }
        }

        std::sort(latency.begin(), latency.end());
        if (latency.empty()) {
            std::printf("no sample moved the pointer (%ld missed)\n", missed);
            return 1;
        }
        std::printf("%s: aim packet (fake bluetoothd WriteValue) -> first %s motion event, %zu samples%s\n",
                    desktop.c_str(), compositor ? "wl_pointer" : "X", latency.size(),
                    realtime ? ", receiver thread round-robin 5" : "");
        std::printf("  min %.2f ms   median %.2f ms   p90 %.2f ms   p99 %.2f ms   max %.2f ms\n",
                    latency.front() * 1e3, rank(latency, 0.5) * 1e3, rank(latency, 0.9) * 1e3,
                    rank(latency, 0.99) * 1e3, latency.back() * 1e3);
        std::printf("  histogram (ms):");
        for (double from = 0; from * 1e-3 < latency.back(); from += 0.5) {
            const auto n = std::count_if(latency.begin(), latency.end(),
                                         [&](double l) { return l >= from * 1e-3 && l < (from + 0.5) * 1e-3; });
            if (n > 0) std::printf(" %.1f:%td", from, n);
        }
        std::printf("\n");
        std::printf("  goal: p99 <= %.1f ms (one frame interval + 1 ms): %s; packets without motion: %ld\n",
                    kGoal * 1e3, rank(latency, 0.99) <= kGoal ? "met" : "MISSED", missed);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "aim_latency: %s\n", e.what());
        return 1;
    }
}
