// The notch panel's frame on Qt: the core's view drawn through the QPainter canvas into
// the panel's 700 x 260 image, and the scan of that image that shapes the window. The
// goal is under 2 ms a frame while the panel is open and a watch streams.
//
//     panel_paint_bench        (QT_QPA_PLATFORM=offscreen works without a display)

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "notch/notch_view.hpp"
#include "platform/linux/qt/qt_canvas.hpp"
#include "platform/linux/qt/symbols.hpp"
#include "platform/linux/x11/x11_window_shape.hpp"
#include "platform/sim/sim_platform.hpp"
#include "state/live.hpp"

namespace {

using namespace velmora;
using namespace velmora::linux_platform;

constexpr Size kPanel{700, 260};

// The view at rest in a mode, as the panel hosts it.
struct Panel {
    explicit Panel(bool open) {
        if (open) {
            live.pinned = true;
            live.phase = Phase::live;
            live.watch = WatchInfo{"Watch6,18", "10.1", 87, false, "Desk"};
            live.rate = 100;
        }
        platform.scheduler.runDue();
        // Past every spring, so each frame draws the settled body.
        platform.scheduler.advanceTo(platform.scheduler.now() + 5);
        platform.scheduler.runDue();
        image.fill(Qt::transparent);
    }

    // A new pointer and aim from the watch, as every 16th frame tick publishes them.
    void stream(double t) {
        live.pointer = Point{0.5 + 0.3 * std::sin(t), 0.5 + 0.3 * std::cos(t)};
        live.aimLeft = 10 * std::sin(t);
        live.aimUp = 10 * std::cos(t);
        platform.scheduler.runDue();
    }

    void frame() {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QtCanvas canvas(painter, symbols);
        view.draw(canvas, kPanel);
    }

    sim::SimPlatform platform;
    Live live{platform.mainQueue, platform.defaults};
    NotchView view{live, NotchMetrics{}, platform.scheduler, platform.mainQueue, [] {}};
    SymbolLibrary symbols;
    QImage image{700, 260, QImage::Format_ARGB32_Premultiplied};
};

void ExpandedStreamingFrame(benchmark::State& state) {
    Panel panel(true);
    double t = 0;
    for (auto _ : state) {
        panel.stream(t += 0.01);
        panel.frame();
        benchmark::DoNotOptimize(opaqueBands(panel.image));
    }
}
BENCHMARK(ExpandedStreamingFrame)->Unit(benchmark::kMicrosecond);

void CollapsedFrame(benchmark::State& state) {
    Panel panel(false);
    for (auto _ : state) {
        panel.frame();
        benchmark::DoNotOptimize(opaqueBands(panel.image));
    }
}
BENCHMARK(CollapsedFrame)->Unit(benchmark::kMicrosecond);

void ShapeScanOfAnExpandedFrame(benchmark::State& state) {
    Panel panel(true);
    panel.frame();
    for (auto _ : state) benchmark::DoNotOptimize(opaqueBands(panel.image));
}
BENCHMARK(ShapeScanOfAnExpandedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Fonts need the application object; no window is shown.
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
