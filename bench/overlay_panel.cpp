// The panel as a layer-shell overlay on a headless sway, in this process with the core's
// real notch controller on Qt (Xvfb standing in for Xwayland, as in the end-to-end tests):
//   1. at rest, collapsed and nothing changing: frames committed (goal: none) and this
//      process's CPU (goal: under 0.5 % of one core);
//   2. one expanded streaming frame, from a change of the watch's aim to its commit into
//      the shared-memory buffer (goal: under 2 ms);
//   3. hover latency: from a virtual pointer's move onto the band to the first frame
//      committed once the panel is hovered.
//
//     overlay_panel [rest seconds] [trials]      (default 10 and 50)

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "notch/notch_controller.hpp"
#include "platform/linux/base/event_loop_queue.hpp"
#include "platform/linux/base/monotonic_clock.hpp"
#include "platform/linux/qt/qt_main_queue.hpp"
#include "platform/linux/qt/qt_repeating_timer.hpp"
#include "platform/linux/qt/qt_screens.hpp"
#include "platform/linux/wayland/wayland_input_events.hpp"
#include "platform/linux/base/reported_mouse_location.hpp"
#include "platform/linux/panel/wayland_panel_window.hpp"
#include "platform/sim/sim_defaults_store.hpp"
#include "platform/sim/sim_recorder.hpp"
#include "state/live.hpp"
#include "support/headless_sway.hpp"
#include "support/xvfb.hpp"

namespace {

using namespace velmora;
using namespace velmora::linux_platform;

constexpr double kRestGoal = 0.5;        // % of one core
constexpr double kFrameGoal = 2.0;       // ms
constexpr double kSettle = 2.0;          // s for the first frames and springs to finish
constexpr double kBufferRelease = 0.03;  // s between streamed frames, for sway to let a buffer go
constexpr Point kOnTheBand{720, 4};      // global display space
constexpr Point kAway{720, 600};

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs the main loop until `done`, at most `timeout` seconds; whether it came.
bool runUntil(const std::function<bool()>& done, double timeout) {
    const double end = now() + timeout;
    while (!done()) {
        if (now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void runFor(double seconds) {
    QTimer::singleShot(static_cast<int>(seconds * 1000), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

struct Figures {
    double median = 0;
    double p95 = 0;
    double worst = 0;
};

Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return {};
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double restSeconds = argc > 1 ? std::atof(argv[1]) : 10;
    const int trials = argc > 2 ? std::atoi(argv[2]) : 50;

    test::Xvfb xvfb;
    if (!xvfb.running()) {
        std::fprintf(stderr, "overlay_panel: %s\n", xvfb.failure().c_str());
        return 1;
    }
    if (const std::string failure = test::setMonitors(xvfb.displayName(), test::sideBySideMonitors()); !failure.empty()) {
        std::fprintf(stderr, "overlay_panel: %s\n", failure.c_str());
        return 1;
    }
    test::HeadlessSway sway({{0, 0, 1440, 900}, {1440, 0, 1280, 1024}});
    setenv("DISPLAY", xvfb.displayName().c_str(), 1);
    setenv("WAYLAND_DISPLAY", sway.socket().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication application(argc, argv);

    // The pointer the hover trials move, on a loop of its own as the program's is.
    auto pointerLoop = std::make_unique<EventLoopQueue>();
    auto device = WaylandInputEvents::open(WaylandInputEvents::Device::wlrVirtualPointer, *pointerLoop);
    if (!device.events) {
        std::fprintf(stderr, "overlay_panel: %s\n", device.error.c_str());
        return 1;
    }
    auto movePointer = [&](Point at) {
        pointerLoop->post([&, at] { device.events->postMouse(MouseEventType::moved, at, MouseButton::left); });
    };

    ReportedMouseLocation pointer;
    auto opened = WaylandPanelWindow::open(pointer);
    if (!opened.panel) {
        std::fprintf(stderr, "overlay_panel: no overlay: %s\n", opened.error.c_str());
        pointerLoop.reset();
        return 1;
    }
    WaylandPanelWindow& panel = *opened.panel;
    QtScreens screens;
    QtRepeatingTimer hoverTimer;
    MonotonicClock clock;
    QtMainQueue mainQueue;
    sim::SimRecorder recorder(clock);
    sim::SimDefaultsStore defaults(recorder);
    Live live(mainQueue, defaults);
    NotchController notch(live, {screens, pointer, hoverTimer, panel, clock, mainQueue});
    movePointer(kAway);
    runFor(kSettle);

    // 1. At rest.
    const long framesBefore = panel.framesCommitted();
    const double cpuBefore = processCpuSeconds();
    const double wallBefore = now();
    runFor(restSeconds);
    const double restCpu = 100 * (processCpuSeconds() - cpuBefore) / (now() - wallBefore);
    const long restFrames = panel.framesCommitted() - framesBefore;
    std::printf("at rest, %.0f s: %ld frames (goal 0), %.3f %% of one core (goal < %.1f %%)\n", restSeconds,
                restFrames, restCpu, kRestGoal);

    // 3 before 2, while the panel is still collapsed and unpinned.
    std::vector<double> hoverMs;
    for (int i = 0; i < trials; ++i) {
        movePointer(kAway);
        if (!runUntil([&] { return !live.hovered.get(); }, 5)) break;
        runFor(0.3);  // the collapse animation's frames are done
        const long frames = panel.framesCommitted();
        const double start = now();
        movePointer(kOnTheBand);
        if (!runUntil([&] { return live.hovered.get() && panel.framesCommitted() > frames; }, 5)) {
            std::fprintf(stderr, "overlay_panel: trial %d: the panel did not open\n", i);
            pointerLoop.reset();
            return 1;
        }
        hoverMs.push_back((now() - start) * 1000);
    }
    const Figures hover = figures(hoverMs);
    std::printf("hover latency, %zu moves onto the band: median %.1f ms, 95th percentile %.1f ms, worst %.1f ms\n",
                hoverMs.size(), hover.median, hover.p95, hover.worst);

    // 2. Expanded and streaming.
    movePointer(kAway);
    live.pinned = true;
    live.phase = Phase::live;
    live.watch = WatchInfo{"Watch6,18", "10.1", 87, false, "Desk"};
    live.rate = 100;
    runFor(kSettle);
    std::vector<double> frameMs;
    for (int i = 0; i < trials * 4; ++i) {
        runFor(kBufferRelease);
        const long frames = panel.framesCommitted();
        const double t = i * 0.1;
        const double start = now();
        live.aimLeft = 10 * std::sin(t);
        live.aimUp = 10 * std::cos(t);
        live.pointer = Point{0.5 + 0.3 * std::sin(t), 0.5 + 0.3 * std::cos(t)};
        if (!runUntil([&] { return panel.framesCommitted() > frames; }, 1)) continue;
        frameMs.push_back((now() - start) * 1000);
    }
    const Figures frame = figures(frameMs);
    std::printf("expanded streaming frame into the shared memory, %zu frames: median %.2f ms, 95th percentile "
                "%.2f ms, worst %.2f ms (goal < %.1f ms)\n",
                frameMs.size(), frame.median, frame.p95, frame.worst, kFrameGoal);
    // The device is the loop's: the loop ends first, as in the program.
    pointerLoop.reset();
    const bool met = restFrames == 0 && restCpu < kRestGoal && frame.median < kFrameGoal;
    return met ? 0 : 2;
}
