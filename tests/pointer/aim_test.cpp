#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "pointer/pointer_fixture.hpp"

namespace velmora {
namespace {

using test::PrintTo;

using test::PointerFixture;

struct ProjectionCase {
    const char* name;
    Rect display;
    double speed;
    double aimLeft;
    double aimUp;
    Point expected;
};

class ProjectionTest : public PointerFixture, public ::testing::WithParamInterface<ProjectionCase> {};

// The first sample after start-up is seeded, not filtered: the target is the projection.
TEST_P(ProjectionTest, ProjectsOntoTheMainDisplayPlane) {
    const ProjectionCase& c = GetParam();
    platform.input.setDisplays({c.display, {c.display.maxX(), 0, 800, 600}});
    settings.speed = c.speed;
    sample(c.aimLeft, c.aimUp);
    ASSERT_TRUE(receiver().engine().target());
    EXPECT_NEAR(receiver().engine().target()->x, c.expected.x, 1e-6);
    EXPECT_NEAR(receiver().engine().target()->y, c.expected.y, 1e-6);
}

constexpr Rect kMain{0, 0, 1440, 900};

INSTANTIATE_TEST_SUITE_P(
    Angles, ProjectionTest,
    ::testing::Values(
        ProjectionCase{"StraightAheadIsTheCentre", kMain, 1.0, 0, 0, {720, 450}},
        ProjectionCase{"TwentyFiveRightIsTheRightEdge", kMain, 1.0, -25, 0, {1440, 450}},
        ProjectionCase{"TwentyFiveLeftIsTheLeftEdge", kMain, 1.0, 25, 0, {0, 450}},
        ProjectionCase{"FastestReachesTheRightEdgeSooner", kMain, 1.6, -15.625, 0, {1440, 450}},
        ProjectionCase{"FastestReachesTheLeftEdgeSooner", kMain, 1.6, 15.625, 0, {0, 450}},
        ProjectionCase{"UpIsTowardTheTop", kMain, 1.0, 0, 10, {720, 177.74321011066183}},
        // The same aimUp lands √2 farther from the centre line at 45° to the side.
        ProjectionCase{"SidewaysGrowsTheVerticalOffset", kMain, 1.0, -45, 10,
                       {2264.0449827668817, 64.97075529033583}},
        ProjectionCase{"SidewaysGrowthIsSymmetric", kMain, 1.0, 45, 10,
                       {-824.044982766882, 64.97075529033583}},
        ProjectionCase{"LeftLimitedToEighty", kMain, 1.0, 120, 0, {-8036.714239437753, 450}},
        ProjectionCase{"EightyItself", kMain, 1.0, 80, 0, {-8036.714239437753, 450}},
        ProjectionCase{"DownLimitedToEighty", kMain, 1.0, 0, -95, {720, 9206.714239437753}},
        ProjectionCase{"BothLimited", kMain, 1.0, -120, 95, {9476.714239437753, -49977.907491397666}},
        ProjectionCase{"WidthSetsTheDistance", {0, 0, 2560, 1440}, 1.25, -30, 20,
                       {3310.408739474617, -758.0166891254419}},
        // Every finite positive speed is accepted; 25° / speed stays within 0.001° to 89°,
        // where the plane neither turns over nor goes to infinity.
        ProjectionCase{"SlowSpeedsStopAtEightyNineDegrees", kMain, 0.1, -25, 0, {725.8603899237268, 450}},
        ProjectionCase{"TheSmallestSpeedsToo", kMain, 1e-300, -25, 0, {725.8603899237268, 450}},
        ProjectionCase{"HugeSpeedsStopAtAThousandthOfADegree", kMain, 1e300, -25, 0,
                       {19237291.75022234, 450}}),
    test::ByName{});

class AimTest : public PointerFixture {};

TEST_F(AimTest, SidewaysAimGrowsTheVerticalOffsetByOneOverCosine) {
    sample(0, 10);
    const double straight = 450 - receiver().engine().target()->y;
    wait(0.5);
    sample(-60, 10);
    EXPECT_NEAR((450 - receiver().engine().target()->y) / straight, 2.0, 1e-12);  // 1 / cos 60°
}

// A sample 0.25 s after the last is seeded: the target jumps to the raw point, the
// velocities stay and the glide carries on from where it stood. After 0.35 s the
// filters restart and the glide starts at the new point, so there is nothing to post.
struct GapCase {
    const char* name;
    double gap;
    bool resets;
};

class GapTest : public PointerFixture, public ::testing::WithParamInterface<GapCase> {};

TEST_P(GapTest, LongIntervalsSeedOrReset) {
    const GapCase& c = GetParam();
    sweep({400, 300}, {500, 350}, 8);
    const double last = now();
    wait(0.1);  // the glide comes to rest
    const Point stood = receiver().engine().shown();
    const double velocity = receiver().engine().filterX().velocity;
    ASSERT_NE(velocity, 0);

    at(last + c.gap);
    const std::size_t before = posted.size();
    sampleAt({900, 600});
    EXPECT_NEAR(receiver().engine().target()->x, 900, 1e-6);
    EXPECT_NEAR(receiver().engine().target()->y, 600, 1e-6);
    EXPECT_NEAR(*receiver().engine().filterX().value, 900, 1e-6);
    EXPECT_EQ(receiver().engine().filterX().velocity, c.resets ? 0 : velocity);
    EXPECT_EQ(receiver().engine().filterY().velocity == 0, c.resets);

    nextTick();
    if (c.resets) {
        EXPECT_EQ(posted.size(), before);
    } else {
        ASSERT_EQ(posted.size(), before + 1);
        EXPECT_NEAR(posted.back().at.x, stood.x + engine::kGlideFactor * (900 - stood.x), 1e-6);
        EXPECT_NEAR(posted.back().at.y, stood.y + engine::kGlideFactor * (600 - stood.y), 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, GapTest,
                         ::testing::Values(GapCase{"QuarterSecondSeeds", 0.25, false},
                                           GapCase{"JustOverTheWindowSeeds", 0.21, false},
                                           GapCase{"OverThreeTenthsResets", 0.35, true}),
                         test::ByName{});

// Watch clock bookkeeping, seen through eventTime: each row is a run of aim samples at
// uptimes with stamps, then a button stamp and the moment it dates to.
struct StampedSample {
    double at;
    std::optional<std::uint16_t> stamp;
};

struct ClockCase {
    const char* name;
    std::vector<StampedSample> samples;
    std::optional<std::uint16_t> button;
    std::optional<double> moment;
};

class ClockTest : public PointerFixture, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockTest, DatesTheButtonStamp) {
    const ClockCase& c = GetParam();
    for (const auto& s : c.samples) {
        at(s.at);
        sample(0, 0, s.stamp);
    }
    const auto moment = receiver().engine().eventTime(c.button);
    ASSERT_EQ(moment.has_value(), c.moment.has_value());
    if (moment) {
        EXPECT_NEAR(*moment, *c.moment, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, ClockTest,
    ::testing::Values(
        ClockCase{"SameStampAsTheAnchor", {{101.0, 5000}}, 5000, 101.0},
        // Offset is the smallest delay seen: the second packet was 10 ms slower.
        ClockCase{"OffsetKeepsTheSmallestDelay", {{101.0, 5000}, {101.02, 5010}}, 5010, 101.01},
        ClockCase{"LaterPacketWithLessDelayLowersTheOffset", {{101.0, 5000}, {101.005, 5010}}, 5000, 100.995},
        ClockCase{"ButtonTwentyMsBeforeTheLastAimStamp", {{101.0, 5000}, {101.01, 5010}}, 4990, 100.99},
        ClockCase{"ButtonAfterTheLastAimStamp", {{101.0, 5000}}, 5030, 101.03},
        ClockCase{"ButtonTwentyMsBeforeAcrossTheWrap", {{101.0, 65530}, {101.01, 4}}, 65520, 100.99},
        // The watch says 10 ms passed, the Mac 100 ms: the watch clock advances 10 ms.
        ClockCase{"WrapFrom65530To4IsTenMs", {{101.0, 65530}, {101.1, 4}}, 4, 101.01},
        // One lower counts as a wrap: 65.535 s later on the watch.
        ClockCase{"OneLowerIsAWrapOf65535Ms", {{101.0, 1000}, {101.1, 999}}, 1000, 101.101},
        ClockCase{"QuarterSecondGapKeepsTheAnchor", {{101.0, 5000}, {101.25, 5100}}, 5100, 101.1},
        ClockCase{"GapOverThreeTenthsReanchors", {{101.0, 5000}, {101.35, 5100}}, 5100, 101.35},
        ClockCase{"StampAfterAnUnstampedSampleReanchors", {{101.0, 5000}, {101.01, std::nullopt}, {101.1, 5020}},
                  5020, 101.1},
        ClockCase{"UnstampedLastSampleGivesNoMoment", {{101.0, 5000}, {101.01, std::nullopt}}, 5010,
                  std::nullopt},
        ClockCase{"NoStampedSampleYet", {{101.0, std::nullopt}}, 5000, std::nullopt},
        ClockCase{"ButtonWithoutStamp", {{101.0, 5000}}, std::nullopt, std::nullopt}),
    test::ByName{});

TEST_F(AimTest, FirstSampleConnectsAndFollowingSamplesDoNot) {
    write(test::aim(0, 0));
    EXPECT_EQ(output(), "\nwatch connected\n");
    EXPECT_EQ(live.phase.get(), Phase::live);
    EXPECT_EQ(live.toast.get(), Toast::connected);
    wait(0.01);
    write(test::aim(1, 0));
    EXPECT_EQ(test::occurrences(output(), "watch connected"), 1u);
}

TEST_F(AimTest, SampleWhilePausedMovesThePointerAndStaysPaused) {
    write(test::aim(0, 0));
    write(test::pause(true));
    wait(0.01);
    const std::size_t before = mouse().size();
    write(test::aim(-5, 0));
    wait(0.1);
    EXPECT_GT(mouse().size(), before);
    EXPECT_EQ(live.phase.get(), Phase::paused);
    EXPECT_EQ(test::occurrences(output(), "watch connected"), 1u);
}

TEST_F(AimTest, SampleAfterTheWatchWasLostConnectsAgain) {
    write(test::aim(0, 0));
    wait(2);
    ASSERT_EQ(live.phase.get(), Phase::idle);
    write(test::aim(0, 0));
    EXPECT_EQ(live.phase.get(), Phase::live);
    EXPECT_EQ(live.toast.get(), Toast::connected);
    EXPECT_EQ(test::occurrences(output(), "\nwatch connected\n"), 2u);
}

TEST_F(AimTest, AnglesArePublishedAsReceivedNotLimited) {
    write(test::aim(0, 0));
    at(100.05);  // three ticks before frame 16, which publishes while the glide moves
    write(test::aim(-120, 95.5));
    wait(0.1);
    EXPECT_EQ(live.aimLeft.get(), -120);
    EXPECT_EQ(live.aimUp.get(), 95.5);
}

}  // namespace
}  // namespace velmora
