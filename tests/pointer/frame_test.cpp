/*
 * Steps a simulated clock through the engine's 240 ticks a second and checks what they give out.
 * Samples set the target; a tick moves the glide a fixed fraction toward it, limits the result to
 * a display and posts it. Ticks also drive the status line, the published pointer and angles, the
 * sample rate, and the silence limits that first drop a held drag and then lose the watch. Many
 * tests start from a resting glide, so the expected points follow from that one fraction.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pointer/pointer_fixture.hpp"

namespace velmora {
namespace {

using test::PrintTo;

using engine::kTickInterval;
using test::occurrences;
using test::PointerFixture;

constexpr Rect kMain{0, 0, 1440, 900};

// frameAt rounds because tick times are doubles: kStart + 15/240 s has to give 16 even when the
// division lands just beside 15.
class FrameTest : public PointerFixture {
protected:
    // The frame number of a tick at time t: the first tick, at start-up, is frame 1.
    static long frameAt(double t) { return std::lround((t - kStart) / kTickInterval) + 1; }
};

TEST_F(FrameTest, GlideMovesTheFixedFractionOfTheWayAndPostsIt) {
    restAt({720, 450});
    jumpTo({820, 450});
    const std::size_t before = mouse().size();
    nextTick();
    ASSERT_EQ(mouse().size(), before + 1);
    EXPECT_EQ(mouse().back().type, MouseEventType::moved);
    EXPECT_EQ(mouse().back().button, MouseButton::left);
    // The glide covers about 0.5654 of the way in one tick: 720 + 56.54 = 776.54, which the status
    // line shows as 777.
    EXPECT_NEAR(mouse().back().at.x, 776.5401791492922, 1e-6);
    EXPECT_NEAR(mouse().back().at.y, 450, 1e-9);
    EXPECT_TRUE(output().ends_with("\rpointer   777,   450     0 samples/s   ")) << output();
}

struct RestCase {
    const char* name;
    Point step;  // target − shown
    bool posts;
};

class RestTest : public FrameTest, public ::testing::WithParamInterface<RestCase> {};

// The rows fit a limit of 0.05 on the two axis steps added together, not on the length. {0.05,
// 0.05} steps 0.0283 per axis, 0.0565 in sum, and posts, though its length is 0.040; {-0.088, 0}
// steps 0.0498 and does not, though it is longer.
TEST_P(RestTest, StepsOfFiveHundredthsOrLessPostNothing) {
    const RestCase& c = GetParam();
    const Point from{700.25, 400.5};
    restAt(from);
    jumpTo({from.x + c.step.x, from.y + c.step.y});
    const std::size_t before = mouse().size();
    // Five ticks, because steps held back must not add up: shown() has to stay at the start.
    for (int i = 0; i < 5; ++i) nextTick();
    if (c.posts) {
        ASSERT_GT(mouse().size(), before);
        EXPECT_NEAR(mouse()[before].at.x, from.x + engine::kGlideFactor * c.step.x, 1e-9);
        EXPECT_NEAR(mouse()[before].at.y, from.y + engine::kGlideFactor * c.step.y, 1e-9);
    } else {
        EXPECT_EQ(mouse().size(), before);
        EXPECT_NEAR(receiver().engine().shown().x, from.x, 1e-9);
        EXPECT_NEAR(receiver().engine().shown().y, from.y, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, RestTest,
                         ::testing::Values(RestCase{"BothAxesAboveTheThreshold", {0.05, 0.05}, true},
                                           RestCase{"BothAxesBelowTheThreshold", {0.04, 0.04}, false},
                                           RestCase{"OneAxisAbove", {0, -0.1}, true},
                                           RestCase{"OneAxisBelow", {-0.088, 0}, false}),
                         test::ByName{});

// from and to are glide positions and may lie off the displays; posted is where the tick must put
// the pointer.
struct ClampCase {
    const char* name;
    std::vector<Rect> displays;
    Point from;
    Point to;
    Point posted;
};

class ClampTest : public FrameTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(ClampTest, PostsOnTheNearestDisplay) {
    const ClampCase& c = GetParam();
    platform.input.setDisplays(c.displays);
    restAt(c.from);
    jumpTo(c.to);
    const std::size_t before = mouse().size();
    nextTick();
    ASSERT_EQ(mouse().size(), before + 1);
    EXPECT_NEAR(mouse().back().at.x, c.posted.x, 1e-6);
    EXPECT_NEAR(mouse().back().at.y, c.posted.y, 1e-6);
    // The glide itself is not limited.
    EXPECT_NEAR(receiver().engine().shown().x, c.from.x + engine::kGlideFactor * (c.to.x - c.from.x), 1e-6);
}

// Lies more than 2200 points above the glide in the tie cases, so it is not the nearest there.
constexpr Rect kTall{0, 0, 1000, 800};
constexpr Rect kLowLeft{-1600, 1000, 2000, 6000};  // pixel area ends at x = 399
constexpr Rect kLowRight{601, 1000, 2000, 6000};   // starts at x = 601

INSTANTIATE_TEST_SUITE_P(
    Displays, ClampTest,
    ::testing::Values(
        ClampCase{"LeftOfTheOnlyDisplay", {kMain}, {-1000, 450}, {-900, 450}, {0, 450}},
        ClampCase{"PastTheRightEdge", {kMain}, {1500, 450}, {1600, 450}, {1439, 450}},
        ClampCase{"InsideTheLastPointColumn", {kMain}, {1439.2, 450}, {1439.8, 450}, {1439, 450}},
        ClampCase{"BelowTheBottom", {kMain}, {720, 800}, {720, 1000}, {720, 899}},
        ClampCase{"OnASecondDisplay", {kMain, {1440, 0, 1920, 1080}}, {1500, 1000}, {1700, 1000},
                  {1613.0803582985843, 1000}},
        ClampCase{"InAGapNearerTheSecond", {kMain, {1540, 0, 1000, 800}}, {1450, 300}, {1550, 300},
                  {1540, 300}},
        // x = 500 lies 101 points from both low displays: the one listed first wins.
        ClampCase{"TieGoesToTheFirstListed", {kTall, kLowLeft, kLowRight}, {500, 2800}, {500, 3200},
                  {399, 3026.1607165971686}},
        ClampCase{"TieGoesToTheFirstListedInEitherOrder", {kTall, kLowRight, kLowLeft}, {500, 2800},
                  {500, 3200}, {601, 3026.1607165971686}}),
    test::ByName{});

TEST_F(FrameTest, StatusLineShowsThePostedPointNotTheGlide) {
    restAt({-1000, 450});
    jumpTo({-900, 450});
    // Leaves the glide at -943.46 while the posted point is 0.
    nextTick();
    EXPECT_TRUE(output().ends_with("\rpointer     0,   450     0 samples/s   ")) << output();
}

TEST_F(FrameTest, BeforeAnySampleTicksOnlyCount) {
    at(102);
    EXPECT_TRUE(mouse().empty());
    EXPECT_EQ(output(), "");
    EXPECT_EQ(live.rate.get(), 0);
}

TEST_F(FrameTest, RateIsTheSampleCountOfEach240TicksAndReachesTheStatusLine) {
    // Samples at 100.505, 100.515, ... 101.495: 50 before frame 240 (at 100 + 239/240 s)
    // and 50 more before frame 480.
    const auto sampleNumber = [&](int i) {
        at(100.505 + 0.01 * i);
        sampleAt({300 + 8.0 * i, 300 + 3.0 * i}, watchStamp());
    };
    for (int i = 0; i < 49; ++i) sampleNumber(i);
    at(kStart + 238 * kTickInterval);
    EXPECT_EQ(live.rate.get(), 0);
    // Sample 49 comes at 100.995, between frame 239 at 100.9917 and frame 240 at 100.9958, so the
    // rate is read just before and just at the tick that closes the count.
    sampleNumber(49);
    at(kStart + 239 * kTickInterval);  // its hand-over lands on the main queue at once
    EXPECT_EQ(live.rate.get(), 50);
    for (int i = 50; i < 100; ++i) sampleNumber(i);
    EXPECT_NE(output().find("    50 samples/s   "), std::string::npos) << output();
    at(kStart + 479 * kTickInterval);
    EXPECT_EQ(live.rate.get(), 50);
    // No sample came between frames 480 and 720: the count restarts with each period and is not
    // carried on.
    at(kStart + 719 * kTickInterval);
    EXPECT_EQ(live.rate.get(), 0);
}

TEST_F(FrameTest, StatusLinesAreMoreThanATenthOfASecondApart) {
    std::vector<double> lines;
    platform.console.setEcho([&](std::string_view text) {
        if (text.starts_with("\rpointer")) lines.push_back(now());
    });
    sweep({200, 200}, {1200, 700}, 100);
    ASSERT_GE(lines.size(), 8u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // 0.1 s is 24 ticks and the gap must exceed it, so the next line is due at the 25th.
        EXPECT_GT(lines[i] - lines[i - 1], 0.1);
        // While the pointer keeps moving, the first tick past 0.1 s prints.
        EXPECT_LT(lines[i] - lines[i - 1], 0.1 + kTickInterval + 1e-9);
    }
}

TEST_F(FrameTest, EverySixteenthMovingTickPublishesThePointerOnItsDisplayWithTheAngles) {
    platform.input.setDisplays({kMain, {1440, 0, 1920, 1080}});
    struct Publication {
        double t;
        Point pointer;
        double aimLeft;
    };
    std::vector<Publication> publications;
    auto stream = live.pointer.subscribe([&](const Point& p) { publications.push_back({now(), p, 0}); });
    // Writes into the newest publication, so it counts on the pointer being published before the
    // angles of the same tick. The other way round, an angle would land in the previous entry.
    auto angles = live.aimLeft.subscribe([&](const double& a) {
        if (!publications.empty()) publications.back().aimLeft = a;
    });
    publications.clear();

    sweep({2000, 300}, {2400, 700}, 30);
    ASSERT_GE(publications.size(), 3u);
    for (const auto& p : publications) {
        SCOPED_TRACE(p.t);
        EXPECT_EQ(frameAt(p.t) % 16, 0);
        const test::Posted* move = lastMoveAtOrBefore(p.t);
        ASSERT_TRUE(move);
        EXPECT_EQ(move->t, p.t);  // a moving tick, the one that published
        // Relative to the second display: x = 2160 gives (2160 - 1440) / 1920 = 0.375.
        EXPECT_NEAR(p.pointer.x, (move->at.x - 1440) / 1920, 1e-12);
        EXPECT_NEAR(p.pointer.y, move->at.y / 1080, 1e-12);
        // The angle published is the last one sent, not a filtered value.
        EXPECT_EQ(p.aimLeft, sentBefore(p.t).aimLeft);
    }
}

TEST_F(FrameTest, MovingTicksPostDragsWhileAGrabIsHeld) {
    restAt({700, 400});
    write(test::grab(true));
    const std::size_t grabbed = mouse().size();
    jumpTo({800, 420});
    wait(0.02);
    ASSERT_GT(mouse().size(), grabbed);
    for (std::size_t i = grabbed; i < mouse().size(); ++i)
        EXPECT_EQ(mouse()[i].type, MouseEventType::leftDragged);

    // The drop ends the drag state, so the glide posts plain moves again.
    write(test::grab(false));
    ASSERT_GE(mouse().size(), 2u);
    EXPECT_EQ(mouse()[mouse().size() - 1].type, MouseEventType::leftUp);
    const std::size_t dropped = mouse().size();
    jumpTo({600, 380});
    wait(0.02);
    ASSERT_GT(mouse().size(), dropped);
    for (std::size_t i = dropped; i < mouse().size(); ++i) EXPECT_EQ(mouse()[i].type, MouseEventType::moved);
}

TEST_F(FrameTest, SilenceDropsAHeldDragThenLosesTheWatchOnce) {
    restAt({700, 400});
    write(test::grab(true));
    const double last = now();
    // Away from the glide, so a drop at the cursor can be told from one at the last shown point.
    platform.input.setCursor({10, 20});

    // The checks bracket both limits by 10 ms: the drop falls between 0.29 and 0.31 s of silence,
    // the loss between 1.49 and 1.51 s.
    at(last + 0.29);
    EXPECT_EQ(occurrences(output(), "drop"), 0u);
    at(last + 0.31);
    EXPECT_EQ(occurrences(output(), "\ndrop\n"), 1u);
    ASSERT_GE(mouse().size(), 2u);
    // Stale stream: the drop lands at the cursor.
    EXPECT_EQ(mouse()[mouse().size() - 2], (sim::SimInputEvents::MouseEvent{MouseEventType::leftDragged, {10, 20},
                                                                             MouseButton::left}));
    EXPECT_EQ(mouse().back(),
              (sim::SimInputEvents::MouseEvent{MouseEventType::leftUp, {10, 20}, MouseButton::left}));

    at(last + 1.49);
    EXPECT_EQ(occurrences(output(), "watch lost"), 0u);
    EXPECT_EQ(live.phase.get(), Phase::live);
    at(last + 1.51);
    EXPECT_EQ(occurrences(output(), "\nwatch lost\n"), 1u);
    EXPECT_EQ(live.phase.get(), Phase::idle);
    EXPECT_EQ(live.toast.get(), Toast::lost);

    // Both happen once: further silence must log and post nothing more of them.
    const std::size_t events = mouse().size();
    at(last + 5);
    EXPECT_EQ(occurrences(output(), "watch lost"), 1u);
    EXPECT_EQ(occurrences(output(), "drop"), 1u);
    EXPECT_EQ(mouse().size(), events);
}

// A pause holds off the 1.5 s limit but not the 0.3 s one, and a grab is still accepted while
// paused.
TEST_F(FrameTest, SilenceWhilePausedDropsButNeverLosesTheWatch) {
    restAt({700, 400});
    write(test::pause(true));
    write(test::grab(true));
    wait(10);
    EXPECT_EQ(occurrences(output(), "\ndrop\n"), 1u);
    EXPECT_EQ(occurrences(output(), "watch lost"), 0u);
    EXPECT_EQ(live.phase.get(), Phase::paused);
}

// Silence is measured from a sample, so before the first one neither limit runs and the drag waits
// for its drop packet.
TEST_F(FrameTest, GrabBeforeTheFirstSampleIsHeldUntilADrop) {
    wait(0.1);
    write(test::grab(true));
    wait(10);
    EXPECT_EQ(occurrences(output(), "drop"), 0u);
    ASSERT_EQ(mouse().size(), 2u);
    EXPECT_EQ(mouse().back().type, MouseEventType::leftDown);
    write(test::grab(false));
    EXPECT_EQ(occurrences(output(), "\ndrop\n"), 1u);
    EXPECT_EQ(mouse().back().type, MouseEventType::leftUp);
}

}  // namespace
}  // namespace velmora
