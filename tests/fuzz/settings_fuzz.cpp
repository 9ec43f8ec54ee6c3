// libFuzzer target for the stored settings as read from the INI file: any file content
// loads settings the engine can use (finite, in the accepted ranges), and an engine
// built on them posts only finite points on a display.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/engine_sanity.hpp"
#include "platform/linux/qt/qt_defaults_store.hpp"
#include "platform/sim/sim_platform.hpp"
#include "pointer/pointer_engine.hpp"
#include "pointer/pointer_settings.hpp"

namespace {

using namespace velmora;

// The process id in the name keeps fuzzing processes that run side by side from overwriting each
// other's input.
const std::string kFile = "/tmp/velmora-settings-fuzz-" + std::to_string(getpid()) + ".conf";
const char* const kKeys[] = {"speed", "steady", "quick", "pinned", "secure"};

void fail(const std::string& what) {
    // Written before the trap, which ends the process on the spot; libFuzzer then keeps the input
    // as a crash.
    std::fprintf(stderr, "settings: %s\n", what.c_str());
    __builtin_trap();
}

// Records nothing the checks need.
struct QuietListener final : EngineListener {
    void streamStarted() override {}
    void watchLost() override {}
    void grabbed() override {}
    void dropped() override {}
    void rateMeasured(std::int64_t) override {}
    void pointerSampled(Point, double, double) override {}
    void statusDue(Point, std::int64_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the store opens it. Truncating keeps the tail of a longer earlier input
    // out of this one.
    std::ofstream(kFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const linux_platform::QtDefaultsStore store(kFile);
    for (const char* key : kKeys) {
        const bool present = store.contains(key);
        const double value = store.doubleValue(key);
        if (!present && value != 0) fail(std::string(key) + " is absent but reads " + std::to_string(value));
        // NaN compares unequal to 0, so a key that reads as NaN has to read as true here.
        if (store.boolValue(key) != (value != 0)) fail(std::string(key) + ": boolean and number disagree");
    }

    const PointerSettings settings = PointerSettings::load({}, store);
    // Speed must be above 0, while steady and quick may be exactly 0.
    if (!(std::isfinite(settings.speed) && settings.speed > 0)) fail("speed is not usable");
    if (!(std::isfinite(settings.steady) && settings.steady >= 0)) fail("steady is not usable");
    if (!(std::isfinite(settings.quick) && settings.quick >= 0)) fail("quick is not usable");

    sim::SimPlatform platform;
    QuietListener listener;
    PointerEngine engine(platform.input, listener);
    engine.adopt(settings);
    double now = 1;
    engine.setPhase(Phase::live, now);
    const double aims[][2] = {{0, 0}, {-20, 10}, {85, -85}, {-0.01, 0.01}, {30, 30}};
    for (const auto& aim : aims) {
        // Each aim is sampled at the time of the last tick and followed by 24 ticks of 1/240 s, so
        // it gets 0.1 s and the five together move the clock from 1 to 1.5 s.
        engine.sample(now, {aim[0], aim[1], std::nullopt});
        for (int tick = 0; tick < 24; ++tick) engine.tick(now += 1.0 / 240);
    }
    if (const auto fault = test::engineFault(engine); !fault.empty()) fail(fault);
    if (const auto fault = test::postedFault(platform.input, platform.input.activeDisplays()); !fault.empty())
        fail(fault);
    return 0;
}
