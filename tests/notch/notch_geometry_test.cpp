/*
 * Checks the plain functions that decide where and how large the notch body is, mostly with tables
 * of cases. chooseScreen picks a screen and measureNotch turns its inset and side areas into notch
 * metrics. Those metrics and a mode give bodySize its result, and a body size with a pad gives
 * hotZone the rectangle that zoneContains tests. notchMode is checked on a Live whose fields are
 * set directly, with no controller involved.
 */
#include <gtest/gtest.h>

#include "notch/hover_zone.hpp"
#include "notch/notch_metrics.hpp"
#include "notch/notch_mode.hpp"
#include "platform/sim/sim_platform.hpp"

namespace velmora {
namespace {

struct BodyCase {
    NotchMetrics metrics;
    NotchMode mode;
    Size body;
};

class BodySizeTest : public ::testing::TestWithParam<BodyCase> {};

// Collapsed adds 68 to the notch width and keeps its height; a toast adds 170 and 42; expanded
// adds 260 and 164 but is never narrower than 430. For a 200 by 32 notch that gives 268 by 32, 370
// by 74 and 460 by 196.
TEST_P(BodySizeTest, FollowsTheTableOfModes) {
    EXPECT_EQ(bodySize(GetParam().mode, GetParam().metrics), GetParam().body);
}

// A notch 170 wide is where the floor stops mattering, since 170 + 260 is exactly 430; at 150 the
// sum is 410 and the floor applies.
INSTANTIATE_TEST_SUITE_P(
    Cases, BodySizeTest,
    ::testing::Values(BodyCase{{200, 32}, NotchMode::collapsed, {268, 32}},
                      BodyCase{{200, 32}, NotchMode::toast, {370, 74}},
                      BodyCase{{200, 32}, NotchMode::expanded, {460, 196}},
                      // The 430 floor of the expanded width.
                      BodyCase{{150, 32}, NotchMode::expanded, {430, 196}},
                      BodyCase{{170, 32}, NotchMode::expanded, {430, 196}},
                      BodyCase{{0, 24}, NotchMode::collapsed, {68, 24}},
                      BodyCase{{0, 24}, NotchMode::toast, {170, 66}},
                      BodyCase{{0, 24}, NotchMode::expanded, {430, 188}}));

// One combination of the inputs to the mode. The rows that set a toast together with hover or pin
// fix the precedence: expanded wins.
struct ModeCase {
    bool hovered;
    bool pinned;
    std::optional<Toast> toast;
    NotchMode mode;
};

class NotchModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(NotchModeTest, HoverOrPinExpandsElseAToastShows) {
    sim::SimPlatform platform;
    Live live(platform.mainQueue, platform.defaults);
    live.hovered = GetParam().hovered;
    live.pinned = GetParam().pinned;
    // Assigning the optional directly lets the rows without a toast use the same line as the
    // others.
    live.toast = GetParam().toast;
    EXPECT_EQ(notchMode(live), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotchModeTest,
                         ::testing::Values(ModeCase{false, false, std::nullopt, NotchMode::collapsed},
                                           ModeCase{false, false, Toast::lost, NotchMode::toast},
                                           ModeCase{true, false, std::nullopt, NotchMode::expanded},
                                           ModeCase{false, true, std::nullopt, NotchMode::expanded},
                                           ModeCase{true, false, Toast::centered, NotchMode::expanded},
                                           ModeCase{false, true, Toast::paused, NotchMode::expanded}));

TEST(ModeNames, AreTheLowerCamelCaseCases) {
    EXPECT_STREQ(name(NotchMode::collapsed), "collapsed");
    EXPECT_STREQ(name(NotchMode::toast), "toast");
    EXPECT_STREQ(name(NotchMode::expanded), "expanded");
}

class ScreenChoiceTest : public ::testing::Test {
protected:
    // Starts from an empty list, so the screens a test adds are the only ones and "first" means
    // first added.
    ScreenChoiceTest() { screens.clear(); }
    sim::SimScreens screens;
};

// Two screens have a notch here; the earlier one wins, though the later one has the deeper inset
// of 38 and a third screen is main.
TEST_F(ScreenChoiceTest, TakesTheFirstScreenWithANotchEvenWhenItIsNotMain) {
    const ScreenId plain = screens.add({0, 0, 1920, 1080});
    const ScreenId notched = screens.add({1920, 0, 1512, 982}, 32, 656, 656);
    screens.add({3432, 0, 1512, 982}, 38, 600, 600);
    screens.setMainScreen(plain);
    // Must stop the test when empty, because the next line dereferences the result.
    ASSERT_TRUE(chooseScreen(screens));
    EXPECT_EQ(chooseScreen(screens)->id, notched);
}

// The fallbacks are tried in turn on the same list: the main screen, then the first when no screen
// is main, then an empty result when there are no screens.
TEST_F(ScreenChoiceTest, WithoutANotchTakesTheMainScreenElseTheFirst) {
    const ScreenId first = screens.add({0, 0, 1920, 1080});
    const ScreenId second = screens.add({1920, 0, 1440, 900});
    screens.setMainScreen(second);
    EXPECT_EQ(chooseScreen(screens)->id, second);
    screens.setMainScreen(std::nullopt);
    EXPECT_EQ(chooseScreen(screens)->id, first);
    screens.clear();
    EXPECT_FALSE(chooseScreen(screens));
}

// The side areas are optional because a screen may report neither or just one of them.
struct MeasureCase {
    const char* name;
    double inset;
    std::optional<double> auxLeft;
    std::optional<double> auxRight;
    NotchMetrics metrics;
};

class MeasureNotchTest : public ::testing::TestWithParam<MeasureCase> {};

// The notch is as wide as what the side areas leave free, 1512 - 656 - 656 = 200 or 1512 - 600 -
// 650 = 262, and as high as the inset. If the inset is zero or an area is absent, the result is
// the fallback of width 0 and height 24.
TEST_P(MeasureNotchTest, NeedsTheInsetAndBothAuxiliaryAreas) {
    sim::SimScreens screens;
    screens.clear();
    const ScreenId id = screens.add({0, 0, 1512, 982}, GetParam().inset, GetParam().auxLeft, GetParam().auxRight);
    EXPECT_EQ(measureNotch(*screens.screen(id)), GetParam().metrics) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasureNotchTest,
    ::testing::Values(MeasureCase{"notch between the areas", 32, 656, 656, {200, 32}},
                      MeasureCase{"uneven areas", 38, 600, 650, {262, 38}},
                      MeasureCase{"inset without areas", 32, std::nullopt, std::nullopt, {0, 24}},
                      MeasureCase{"only a left area", 32, 656, std::nullopt, {0, 24}},
                      MeasureCase{"areas without inset", 0, 656, 656, {0, 24}}));

// A 200 × 32 notch on a 1512 × 982 screen: centre x 756, top edge y 982.
struct ZoneCase {
    const char* name;
    Size body;
    // Widens the zone to the left, right and bottom. The top is not padded; it always reaches one
    // point above the screen.
    double pad;
    Point at;
    bool inside;
};

class HotZoneTest : public ::testing::TestWithParam<ZoneCase> {};

// Half-open edges: the 268-wide band runs from 622, which is inside, to 890, which is not, and
// from 950 up to but not including 983.
TEST_P(HotZoneTest, HasInclusiveMinimumAndExclusiveMaximumEdges) {
    const Rect zone = hotZone({0, 0, 1512, 982}, GetParam().body, GetParam().pad);
    EXPECT_EQ(zoneContains(zone, GetParam().at), GetParam().inside) << GetParam().name;
}

// The padded rows use a zone from x 516 to 996 and y 776 to 983, so 781 and the edge at 516 are
// inside while 775 and 997 are outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, HotZoneTest,
    ::testing::Values(ZoneCase{"top row of the screen", {268, 32}, 0, {756, 981.5}, true},
                      ZoneCase{"the row above the top edge", {268, 32}, 0, {756, 982.5}, true},
                      ZoneCase{"above that row", {268, 32}, 0, {756, 983}, false},
                      ZoneCase{"left edge", {268, 32}, 0, {622, 960}, true},
                      ZoneCase{"just left of it", {268, 32}, 0, {621.9, 960}, false},
                      ZoneCase{"right edge", {268, 32}, 0, {890, 960}, false},
                      ZoneCase{"just inside the right edge", {268, 32}, 0, {889.9, 960}, true},
                      ZoneCase{"bottom edge", {268, 32}, 0, {756, 950}, true},
                      ZoneCase{"just below it", {268, 32}, 0, {756, 949.9}, false},
                      ZoneCase{"5 below the padded expanded body", {460, 196}, 10, {756, 781}, true},
                      ZoneCase{"11 below it", {460, 196}, 10, {756, 775}, false},
                      ZoneCase{"10 left of it", {460, 196}, 10, {516, 900}, true},
                      ZoneCase{"11 right of it", {460, 196}, 10, {997, 900}, false}));

// On the first screen the centre is 1512 + 960 = 2472, so x is 2472 - 34 = 2438. The top edge is
// -200 + 1080 = 880, so y is 880 - 24 = 856, and the height is 24 plus the extra row.
TEST(HotZone, IsCentredOnTheScreenWhereverItLies) {
    EXPECT_EQ(hotZone({1512, -200, 1920, 1080}, {68, 24}, 0), (Rect{2438, 856, 68, 25}));
    EXPECT_EQ(hotZone({0, 0, 1512, 982}, {460, 196}, 10), (Rect{516, 776, 480, 207}));
}

}  // namespace
}  // namespace velmora
