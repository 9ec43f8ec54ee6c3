/*
 * Drives a PointerEngine directly, with simulated input and times chosen by the test, and checks
 * what it reports and which mouse events it posts. Samples and frame ticks go in through the
 * fixture's helpers, reports come back to Reports within the same call, and posted events collect
 * in the simulated input. Reports also answers the engine by changing its phase, so a test sees
 * the phase that follows from a report without a link. The helpers and Reports share one clock
 * value, which has to be set before the engine is called.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/sim_input_events.hpp"
#include "platform/sim/sim_recorder.hpp"
#include "platform/sim/sim_scheduler.hpp"
#include "pointer/engine_constants.hpp"
#include "pointer/pointer_engine.hpp"

namespace velmora {
namespace {

using engine::kTickInterval;

// Every report of the engine, in order, by name; the phase follows as the link makes it.
struct Reports final : EngineListener {
    // Runs while the engine is still inside sample(), so the phase has already changed when that
    // call returns.
    void streamStarted() override {
        seen.push_back("streamStarted");
        engine->setPhase(Phase::live, *now);
    }
    // Likewise runs inside tick(); the ticks after it find the engine idle, and the expected lists
    // hold watchLost once.
    void watchLost() override {
        seen.push_back("watchLost");
        engine->setPhase(Phase::idle, *now);
    }
    void grabbed() override { seen.push_back("grabbed"); }
    void dropped() override { seen.push_back("dropped"); }
    void rateMeasured(std::int64_t samplesPerSecond) override { rates.push_back(samplesPerSecond); }
    void pointerSampled(Point normalised, double, double) override { pointers.push_back(normalised); }
    void statusDue(Point posted, std::int64_t) override { statuses.push_back(posted); }

    std::vector<std::string> seen;
    std::vector<std::int64_t> rates;
    std::vector<Point> pointers;
    std::vector<Point> statuses;
    PointerEngine* engine = nullptr;
    // Points at the fixture's time, so a phase change made from a report carries the time of the
    // sample or tick in progress.
    const double* now = nullptr;
};

// The engine alone on simulated input, handed the time by the test: no link, no queue.
class PointerEngineTest : public ::testing::Test {
protected:
    static constexpr double kStart = 100;  // s

    // The two pointers are set only after all members exist, so they are still null while the
    // engine's constructor runs.
    PointerEngineTest() {
        reports.engine = &engine;
        reports.now = &now;
    }

    void sample(double t, double aimLeft = 0, double aimUp = 0, std::optional<std::uint16_t> stamp = {}) {
        now = t;
        engine.sample(t, {aimLeft, aimUp, stamp});
    }
    // Frame ticks on the 240 Hz grid from the first after `from` up to and including `to`.
    void ticks(double from, double to) {
        // Each time is computed from k instead of by adding up intervals, so rounding does not
        // build up. The 1e-9 lets in a tick that falls on `to`: from 100 to 100.25 gives 60 ticks.
        for (int k = 1; from + k * kTickInterval <= to + 1e-9; ++k) {
            now = from + k * kTickInterval;
            engine.tick(now);
        }
    }

    // The order of these members matters: each is built from ones declared above it, and the
    // engine comes last.
    sim::SimScheduler clock{kStart};
    sim::SimRecorder recorder{clock};
    sim::SimInputEvents input{recorder};
    double now = kStart;
    Reports reports;
    PointerEngine engine{input, reports};
};

struct MomentCase {
    const char* name;
    Phase phase;
    double silence;     // s after the sample before the ticks stop
    bool holdDrag;
    std::vector<std::string> expected;  // after the first sample
};

class MomentTest : public PointerEngineTest, public ::testing::WithParamInterface<MomentCase> {};

TEST_P(MomentTest, ReportsWhatTheLinkMustKnowForItsPhase) {
    const MomentCase& c = GetParam();
    engine.setPhase(c.phase, now);
    sample(kStart);
    reports.seen.clear();
    // The grab comes before the first tick, so the ticks decide whether the drag outlives the
    // silence: kept after 0.2 s, dropped once by 0.5 s.
    if (c.holdDrag) engine.grab(kStart + 0.01, std::nullopt);
    ticks(kStart, kStart + c.silence);
    EXPECT_EQ(reports.seen, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, MomentTest,
    ::testing::Values(MomentCase{"LiveStreamSilentPastTheWatchdogIsLost", Phase::live, 1.6, false, {"watchLost"}},
                      MomentCase{"LiveStreamSilentBrieflyIsKept", Phase::live, 1.4, false, {}},
                      MomentCase{"PausedStreamIsNeverLost", Phase::paused, 3, false, {}},
                      MomentCase{"StaleStreamDropsAHeldDragOnce", Phase::live, 0.5, true, {"grabbed", "dropped"}},
                      MomentCase{"FreshStreamKeepsTheDrag", Phase::live, 0.2, true, {"grabbed"}}),
    [](const auto& row) { return std::string(row.param.name); });

// By 104.4 the last sample is 4.4 s old but the resume only 1.4 s, so nothing may be reported yet;
// by 104.6 the resume is 1.6 s old and the stream is lost.
TEST_F(PointerEngineTest, ResumedStreamIsLostOnlyAfterTheWatchdogsSilenceFromTheResume) {
    engine.setPhase(Phase::paused, now);
    sample(kStart);
    ticks(kStart, kStart + 3);
    engine.setPhase(Phase::live, now);  // resumed 3 s after the last sample
    ticks(kStart + 3, kStart + 4.4);
    EXPECT_TRUE(reports.seen.empty());
    ticks(kStart + 4.4, kStart + 4.6);
    EXPECT_EQ(reports.seen, std::vector<std::string>{"watchLost"});
}

TEST_F(PointerEngineTest, EverySampleWhileWaitingOrIdleStartsTheStreamAndNoneWhileLiveOrPaused) {
    // Each round sets its phase anew, because a streamStarted report has moved the engine to live
    // in the round before.
    for (Phase phase : {Phase::waiting, Phase::idle, Phase::live, Phase::paused}) {
        engine.setPhase(phase, now);
        reports.seen.clear();
        sample(now);
        const bool starts = phase == Phase::waiting || phase == Phase::idle;
        EXPECT_EQ(reports.seen, starts ? std::vector<std::string>{"streamStarted"} : std::vector<std::string>{})
            << name(phase);
    }
}

TEST_F(PointerEngineTest, RateCountsTheSamplesOfEach240thFrame) {
    engine.setPhase(Phase::live, now);
    for (int i = 0; i < 7; ++i) sample(kStart + i * 0.01);
    // Starting one interval early puts the first tick on kStart itself, so this call makes exactly
    // 240 ticks and the first rate falls due on the last of them. The next 240 ticks see no sample
    // and must still report, with 0.
    ticks(kStart - kTickInterval, kStart + 239 * kTickInterval);
    ASSERT_EQ(reports.rates, std::vector<std::int64_t>{7});
    ticks(kStart + 239 * kTickInterval, kStart + 479 * kTickInterval);
    EXPECT_EQ(reports.rates, (std::vector<std::int64_t>{7, 0}));
}

TEST_F(PointerEngineTest, GlidePostsOnTheNearestDisplayAndReportsItAsAFractionOfThatDisplay) {
    // The second display covers x from 1440 up to 2440, so its last column is 2439 and the
    // fraction reported there is 999 / 1000, not 1.
    input.setDisplays({{0, 0, 1440, 900}, {1440, 0, 1000, 500}});
    engine.setPhase(Phase::live, now);
    sample(kStart);  // rests at the centre of the main display: frames 1 to 61 post nothing
    ticks(kStart - kTickInterval, kStart + 0.25);
    EXPECT_TRUE(input.mouseEvents().empty());
    sample(kStart + 0.25, -60, 0);  // an unfiltered jump far to the right, past the second display
    ticks(kStart + 0.25, kStart + 0.25 + 3 * kTickInterval);
    ASSERT_FALSE(input.mouseEvents().empty());
    const Point last = input.mouseEvents().back().at;
    EXPECT_EQ(last.x, 2439);               // kept on the second display's last column
    EXPECT_EQ(input.mouseEvents().back().type, MouseEventType::moved);
    ASSERT_FALSE(reports.pointers.empty());
    EXPECT_NEAR(reports.pointers.back().x, (2439.0 - 1440) / 1000, 1e-12);
    ASSERT_FALSE(reports.statuses.empty());
    EXPECT_EQ(reports.statuses.front(), input.mouseEvents().front().at);
}

TEST_F(PointerEngineTest, ButtonsOutsideALiveStreamLandOnTheCursor) {
    engine.setPhase(Phase::paused, now);
    sample(kStart);
    ticks(kStart, kStart + 0.1);
    // Drops whatever the ticks posted, so the three events counted below come from the click
    // alone.
    input.clearRecord();
    input.setCursor({300, 200});
    engine.click(kStart + 0.1, MouseButton::right, std::nullopt);
    ASSERT_EQ(input.mouseEvents().size(), 3u);
    for (const auto& event : input.mouseEvents()) EXPECT_EQ(event.at, (Point{300, 200}));
    EXPECT_EQ(input.mouseEvents()[1].type, MouseEventType::rightDown);
}

}  // namespace
}  // namespace velmora
