// The pointer engine's hot paths: one aim sample against its own arithmetic, and the
// frame tick moving over three displays, handing over to the main queue, writing the
// status line and resting. Every path counts its heap allocations. From a Release build:
//
//     engine_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// The summary at the end takes the medians when the runs are repeated.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "link/receiver.hpp"
#include "platform/linux/base/monotonic_clock.hpp"
#include "platform/sim/sim_defaults_store.hpp"
#include "platform/sim/sim_recorder.hpp"
#include "platform/sim/sim_system.hpp"
#include "pointer/engine_constants.hpp"
#include "state/live.hpp"

namespace {

std::atomic<std::size_t> gAllocations{0};

}  // namespace

// Every allocation of the process goes through here, so a path that allocates shows up.
// They stay out of line, or GCC takes the inlined malloc() and free() for a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace velmora;

std::size_t allocations() { return gAllocations.load(std::memory_order_relaxed); }

class BenchClock final : public Clock {
public:
    double now() const override { return now_; }
    void advance(double seconds) { now_ += seconds; }

private:
    double now_ = 100;
};

// Runs every task at once; the frame timer is driven by hand.
class InlineQueue final : public SerialQueue {
public:
    void post(std::function<void()> task) override { task(); }
    GridTimer& startRepeatingTimer(double, double, TimerHandler) override { return timer; }

private:
    struct NoTimer final : GridTimer {
        void wake() override {}
    } timer;
};

// Counts hand-overs and drops them: what the main thread would do is not the tick's cost.
class CountingMainQueue final : public MainQueue {
public:
    void post(std::function<void()>) override { ++posts; }
    CancelToken postAfter(double, std::function<void()>) override { return {}; }
    std::size_t posts = 0;
};

class NullPeripheral final : public Peripheral {
public:
    void start(PeripheralDelegate&) override {}
    void removeAllServices() override {}
    void addService(const ServiceDescription&) override {}
    void startAdvertising(const std::vector<std::string>&, const std::string&) override {}
    void respond(const WriteRequest&) override {}
    void requestLowLatency(const std::string&) override {}
};

// An input sink that records nothing but how many mouse events it was given.
class NullInput final : public InputEvents {
public:
    explicit NullInput(std::vector<Rect> displays) : displays_(std::move(displays)) {}
    std::optional<Point> cursorLocation() override { return Point{}; }
    void postMouse(MouseEventType, Point, MouseButton) override { ++mouseEvents; }
    void postScroll(std::int32_t) override {}
    Rect mainDisplayBounds() override { return displays_.front(); }
    std::span<const Rect> activeDisplays() override { return displays_; }
    std::size_t mouseEvents = 0;

private:
    std::vector<Rect> displays_;
};

class CountingConsole final : public Console {
public:
    void write(std::string_view) override { ++writes; }
    std::size_t writes = 0;
};

const std::vector<Rect> kOneDisplay{{0, 0, 1440, 900}};
// The main display first, then one to its left and a taller one to its right.
const std::vector<Rect> kThreeDisplays{{0, 0, 1440, 900}, {-1920, 0, 1920, 1080}, {1440, 0, 2560, 1440}};

// The pointer engine of a Receiver on null platform services, so that its reports
// cost what they cost in the program; in phase live after one sample.
struct Engine {
    explicit Engine(const std::vector<Rect>& displays) : input(displays) { sample({0, 0, 0}); }

    void sample(const AimSample& aim) { receiver.engine().sample(clock.now(), aim); }

    double radians(double degrees) const { return degrees * engine::kPi / 180; }
    double degrees(double radians) const { return radians * 180 / engine::kPi; }

    // A sample whose projection on the main display is p.
    void sampleAt(Point p) {
        const Rect main = input.mainDisplayBounds();
        const double distance = main.width / 2 / std::tan(radians(engine::kReferenceHalfAngle));
        const double theta = std::atan((p.x - main.centre().x) / distance);
        const double tanPhi = (main.centre().y - p.y) * std::cos(theta) / distance;
        sample({-degrees(theta), degrees(std::atan(tanPhi)), std::nullopt});
    }

    void tick() {
        receiver.engine().tick(clock.now());
        ++ticks;
    }

    BenchClock clock;
    InlineQueue queue;
    CountingMainQueue mainQueue;
    NullPeripheral peripheral;
    NullInput input;
    sim::SimHostName hostName;
    CountingConsole console;
    sim::SimRecorder recorder{clock};
    sim::SimDefaultsStore defaults{recorder};
    Live live{mainQueue, defaults};
    Receiver receiver{live, PointerSettings{},
                      ReceiverPlatform{queue, mainQueue, peripheral, input, clock, hostName, console}};
    std::size_t ticks = 0;  // equals the Receiver's frame count
};

// A smooth wrist path, varied enough that nothing folds into a constant.
struct Aim {
    double left;
    double up;
};
const std::vector<Aim>& aimPath() {
    static const std::vector<Aim> path = [] {
        std::vector<Aim> p;
        for (int i = 0; i < 1024; ++i) {
            const double t = i * 0.01;
            p.push_back({20 * std::sin(t * 0.9), 12 * std::sin(t * 1.3 + 0.5)});
        }
        return p;
    }();
    return path;
}

void reportAllocations(benchmark::State& state, std::size_t count, double operations) {
    state.counters["allocs/op"] = static_cast<double>(count) / operations;
}

// One aim sample at 100 samples a second: projection, clock bookkeeping, two filters.
void BM_AimSample(benchmark::State& state) {
    Engine e(kOneDisplay);
    const auto& path = aimPath();
    std::size_t i = 0;
    std::uint16_t stamp = 0;
    const std::size_t before = allocations();
    for (auto _ : state) {
        e.clock.advance(0.01);
        const Aim& a = path[i++ & 1023];
        stamp = static_cast<std::uint16_t>(stamp + 10);
        e.sample({a.left, a.up, stamp});
    }
    benchmark::DoNotOptimize(e.receiver.engine().target());
    reportAllocations(state, allocations() - before, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_AimSample);

// The same sample's own arithmetic alone: three tangents and one cosine.
void BM_AimArithmetic(benchmark::State& state) {
    const auto& path = aimPath();
    std::size_t i = 0;
    double speed = 1.0;
    const double halfWidth = 720;
    const double toRadians = engine::kPi / 180;
    for (auto _ : state) {
        benchmark::DoNotOptimize(speed);
        const Aim& a = path[i++ & 1023];
        const double theta = -a.left * toRadians;
        const double phi = a.up * toRadians;
        const double distance = halfWidth / std::tan(engine::kReferenceHalfAngle / speed * toRadians);
        double x = distance * std::tan(theta);
        double y = distance * std::tan(phi) / std::cos(theta);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(BM_AimArithmetic);

// Frame ticks after a jump of the target across the three displays. Each iteration
// aligns the frame count so that, after the jump, the ticks fall as:
//   S  frame ≡ 15 (mod 16): moving, writes the status line (the first since the jump)
//   H  frame ≡ 0: moving, hands the pointer to the main queue, no status line
//   M  frames ≡ 1..10: steady moving ticks, neither
// The clock stands still during the ticks, so only S writes a line. One phase is timed
// by hand; the others run untimed.
enum class TickKind { statusLine, handOver, steady };
constexpr int kSteadyTicks = 10;

void tickPhases(benchmark::State& state, TickKind timed) {
    Engine e(kThreeDisplays);
    const Point targets[] = {{-1500, 300}, {900, 700}, {3200, 200}};  // ≥ 2300 points apart
    std::size_t next = 0;
    std::size_t timedTicks = 0;
    std::size_t moved = 0;
    std::size_t lines = 0;
    std::size_t handOvers = 0;
    std::size_t allocated = 0;

    const auto run = [&](bool measure, int count) {
        const std::size_t events = e.input.mouseEvents;
        const std::size_t writes = e.console.writes;
        const std::size_t posts = e.mainQueue.posts;
        const std::size_t heap = allocations();
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < count; ++k) e.tick();
        const auto end = std::chrono::steady_clock::now();
        if (!measure) return;
        allocated += allocations() - heap;
        moved += e.input.mouseEvents - events;
        lines += e.console.writes - writes;
        handOvers += e.mainQueue.posts - posts;
        timedTicks += static_cast<std::size_t>(count);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count() / count);
    };

    for (auto _ : state) {
        while (e.ticks % 16 != 14) e.tick();
        e.clock.advance(0.25);  // seeded, not reset: the target jumps, the glide follows
        e.sampleAt(targets[next++ % 3]);
        run(timed == TickKind::statusLine, 1);
        run(timed == TickKind::handOver, 1);
        run(timed == TickKind::steady, kSteadyTicks);
    }
    const double n = static_cast<double>(timedTicks);
    reportAllocations(state, allocated, n);
    state.counters["moving"] = static_cast<double>(moved) / n;
    state.counters["lines/op"] = static_cast<double>(lines) / n;
    state.counters["handovers/op"] = static_cast<double>(handOvers) / n;
    if (moved != timedTicks) state.SkipWithError("a timed tick did not move");
}

void BM_MovingTickSteady(benchmark::State& state) { tickPhases(state, TickKind::steady); }
void BM_MovingTickHandOver(benchmark::State& state) { tickPhases(state, TickKind::handOver); }
void BM_MovingTickStatusLine(benchmark::State& state) { tickPhases(state, TickKind::statusLine); }
BENCHMARK(BM_MovingTickSteady)->UseManualTime();
BENCHMARK(BM_MovingTickHandOver)->UseManualTime();
BENCHMARK(BM_MovingTickStatusLine)->UseManualTime();

// What the hand-timed figures above include besides the tick: two clock reads,
// spread over the ticks of one timed run.
void BM_HandTimingOverhead(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_HandTimingOverhead)->UseManualTime();

// A fresh stream whose glide has come to rest: nothing to post. The engine clock stands
// still here; the real clock read is measured on its own below.
void BM_RestingTick(benchmark::State& state) {
    Engine e(kThreeDisplays);
    e.clock.advance(0.5);
    e.sampleAt({700, 400});  // a reset: the glide starts on the target
    const std::size_t events = e.input.mouseEvents;
    const std::size_t before = allocations();
    for (auto _ : state) e.tick();
    reportAllocations(state, allocations() - before, static_cast<double>(state.iterations()));
    if (e.input.mouseEvents != events) state.SkipWithError("a resting tick posted");
}
BENCHMARK(BM_RestingTick);

void BM_MonotonicClockRead(benchmark::State& state) {
    const linux_platform::MonotonicClock clock;
    const Clock& c = clock;
    for (auto _ : state) benchmark::DoNotOptimize(c.now());
}
BENCHMARK(BM_MonotonicClockRead);

// Keeps each result's time per iteration for the summary.
class SummaryReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    // The median when the runs were repeated, else the single run.
    double operator[](const std::string& name) const {
        for (const std::string& key : {name + "_median", name}) {
            if (const auto it = nanoseconds.find(key); it != nanoseconds.end()) return it->second;
        }
        return NAN;
    }

private:
    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double sample = reporter["BM_AimSample"];
    const double arithmetic = reporter["BM_AimArithmetic"];
    std::printf("\naim sample / its arithmetic: %.2f (goal: at most 2)\n", sample / arithmetic);
    std::printf("steady moving tick, three displays: %.1f ns (goal: under 200)\n",
                reporter["BM_MovingTickSteady/manual_time"]);
    std::printf("moving tick with the hand-over to the main queue: %.1f ns\n",
                reporter["BM_MovingTickHandOver/manual_time"]);
    std::printf("moving tick with the status line: %.1f ns\n", reporter["BM_MovingTickStatusLine/manual_time"]);
    std::printf("hand timing's own two clock reads: %.1f ns per timed run\n",
                reporter["BM_HandTimingOverhead/manual_time"]);
    const double resting = reporter["BM_RestingTick"];
    const double clockRead = reporter["BM_MonotonicClockRead"];
    std::printf("resting tick: %.1f ns, with a real clock read %.1f ns (goal: under 20)\n", resting,
                resting + clockRead);
    return 0;
}
