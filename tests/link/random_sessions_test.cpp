// Bad input never posts a bad event: random sessions (random displays, none included;
// settings up to the accepted extremes; random packets, batches, pauses and
// unsubscriptions) leave the engine finite, post only finite points on the displays,
// and come out the same every time the same session is played.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "link/receiver.hpp"
#include "platform/sim/sim_platform.hpp"
#include "state/live.hpp"
#include "support/engine_sanity.hpp"
#include "support/packets.hpp"

namespace velmora::test {
namespace {

// Each session is played twice, so a run takes up to 300 x 2 x 150 = 90,000 steps.
constexpr int kSessions = 300;
constexpr int kStepsPerSession = 150;
constexpr double kLargest = std::numeric_limits<double>::max();

// What a session leaves behind, to compare two plays of it.
struct Outcome {
    std::string output;
    std::vector<sim::SimInputEvents::MouseEvent> mouse;
    std::vector<std::int32_t> scrolls;
    std::string fault;  // empty when every check held
};

template <class T>
T pick(std::mt19937& random, const std::vector<T>& choices) {
    // Both bounds are inclusive, hence the - 1. The list must not be empty, or the subtraction
    // would wrap round and the index would run out of range.
    return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
}

std::vector<Rect> randomDisplays(std::mt19937& random) {
    std::uniform_int_distribution<int> count(0, 3);
    std::uniform_int_distribution<int> place(-3000, 3000);
    // Sizes start at 1, so no display is empty, though displays may overlap or leave gaps between
    // them.
    std::uniform_int_distribution<int> size(1, 4000);
    std::vector<Rect> displays(static_cast<std::size_t>(count(random)));
    for (Rect& d : displays)
        d = {double(place(random)), double(place(random)), double(size(random)), double(size(random))};
    return displays;
}

PointerSettings randomSettings(std::mt19937& random) {
    // No speed is 0 but either coefficient may be, the same ranges the settings fuzzer accepts
    // from a loaded file.
    const std::vector<double> speeds{1e-300, 1e-6, 0.5, 1, 3, 1e6, 1e300, kLargest};
    const std::vector<double> coefficients{0, 1e-300, 0.01, 0.8, 1e6, 1e300, kLargest};
    return {pick(random, speeds), pick(random, coefficients), pick(random, coefficients)};
}

Bytes randomPacket(std::mt19937& random) {
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> int16(-32768, 32767);
    std::uniform_int_distribution<int> stamp(0, 65535);
    std::uniform_int_distribution<int> byte(0, 255);
    std::bernoulli_distribution withStamp(0.7);
    const auto maybeStamp = [&]() -> std::optional<std::uint16_t> {
        if (!withStamp(random)) return std::nullopt;
        return static_cast<std::uint16_t>(stamp(random));
    };
    switch (kind(random)) {
        // Four of the ten equally likely kinds are aims, so about 40 % of the packets move the
        // pointer and the rest fall between them.
        case 0: case 1: case 2: case 3:
            return packet(0, int16(random), int16(random), maybeStamp());
        case 4: return packet(1, 0, 0, maybeStamp());
        case 5: return packet(2, 0, 0, maybeStamp());
        case 6: return packet(3, int16(random));
        case 7: return packet(5, byte(random) % 2);
        case 8: return packet(6, byte(random) % 2, 0, maybeStamp());
        default: {
            // Between 0 and 11 arbitrary bytes: too short, an unknown opcode, or by chance a
            // well-formed packet.
            Bytes bytes(static_cast<std::size_t>(byte(random) % 12));
            for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(random));
            return bytes;
        }
    }
}

Outcome playSession(unsigned number) {
    // The session number is the seed and the only source of chance, so a failing number can be
    // played again by itself. The distributions' algorithms are left to the standard library, so
    // another library may turn the same number into a different session.
    std::mt19937 random(number);
    sim::SimPlatform platform(100);
    const std::vector<Rect> displays = randomDisplays(random);
    platform.input.setDisplays(displays);
    // The system's cursor is on a display whenever there is one.
    if (!displays.empty()) platform.input.setCursor(displays.front().centre());
    Live live(platform.mainQueue, platform.defaults);
    Receiver receiver(live, randomSettings(random),
                      {platform.serialQueue, platform.mainQueue, platform.peripheral, platform.input,
                       platform.scheduler, platform.hostName, platform.console});
    // Runs what construction queued before the Bluetooth state is reported, and the report runs
    // before the first write is delivered.
    platform.scheduler.runDue();
    platform.serialQueue.post([&] { platform.peripheral.reportState(ManagerState::poweredOn); });
    platform.scheduler.runDue();

    std::uniform_int_distribution<int> batchSize(0, 4);
    std::uniform_int_distribution<int> pauseMs(0, 400);
    std::bernoulli_distribution unsubscribe(0.02);
    Outcome outcome;
    // Stops at the first fault, so the outcome then holds the session up to that step.
    for (int step = 0; step < kStepsPerSession && outcome.fault.empty(); ++step) {
        std::vector<std::optional<Bytes>> batch;
        // The batch may be empty, which the receiver has to cope with as well.
        for (int i = batchSize(random); i > 0; --i) batch.emplace_back(randomPacket(random));
        // Only queued here; it runs when the clock is advanced below. The batch is captured by
        // value, so the task owns its packets.
        platform.serialQueue.post([&platform, batch] { platform.peripheral.deliverWrites("c1", batch); });
        // At 2 % a step this comes to about three times in 150 steps. It is queued behind the
        // writes, so the batch of the same step is delivered first.
        if (unsubscribe(random)) platform.serialQueue.post([&] { platform.peripheral.unsubscribe("c1"); });
        platform.scheduler.advanceTo(platform.scheduler.now() + pauseMs(random) / 1000.0);
        outcome.fault = engineFault(receiver.engine());
        // Checks against the displays of this session; with none, there is no display for a posted
        // point to be on. An engine fault found above is kept and not overwritten.
        if (outcome.fault.empty()) outcome.fault = postedFault(platform.input, displays);
    }
    outcome.output = platform.console.text();
    outcome.mouse = platform.input.mouseEvents();
    outcome.scrolls = platform.input.scrolls();
    return outcome;
}

TEST(RandomSessions, PostOnlyFinitePointsOnTheDisplaysAndPlayTheSameTwice) {
    for (unsigned number = 1; number <= kSessions; ++number) {
        SCOPED_TRACE("session " + std::to_string(number));
        const Outcome first = playSession(number);
        // Stops the whole test at the first faulty session, whose number the trace gives.
        ASSERT_EQ(first.fault, "");
        const Outcome second = playSession(number);
        EXPECT_EQ(second.output, first.output);
        // The events are compared in full and in order, so state that outlives a session, or a
        // dependence on real time, would show up as a difference.
        EXPECT_EQ(second.mouse, first.mouse);
        EXPECT_EQ(second.scrolls, first.scrolls);
    }
}

}  // namespace
}  // namespace velmora::test
