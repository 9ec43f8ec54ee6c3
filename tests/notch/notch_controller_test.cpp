/*
 * Checks when the pointer counts as hovering over the notch and when the panel takes clicks or
 * lets them through. A test places the simulated mouse, then either calls checkHover itself or
 * advances the scheduler so the hover timer calls it. It reads the outcome from Live.hovered, the
 * panel's recorded switches and the zone handed to the panel. The first call to notch() builds the
 * controller, so screens or a pin that must exist at the start are arranged before it. Mouse
 * points are in screen space with y up and the top edge at 982, while panel clicks and zones use
 * view points with y down.
 */
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "notch/notch_controller.hpp"
#include "notch_fixture.hpp"

namespace velmora::test {
namespace {

class NotchControllerTest : public NotchFixture {
protected:
    // Every value written to Live.hovered after construction.
    std::vector<bool> hoveredWrites() const { return hoveredWrites_; }
    // Clearing after subscribing drops anything the act of subscribing delivers, so the list holds
    // later writes alone. Call it after notch() to leave out writes made during construction.
    void recordHoveredWrites() {
        subscription_ = live.hovered.subscribe([this](const bool& value) { hoveredWrites_.push_back(value); });
        hoveredWrites_.clear();
    }
    // Moves the pointer and nothing else; Live.hovered follows at the next check, whether called
    // directly or run by the timer.
    void mouseAt(Point at) { platform.mouse.set(at); }

private:
    std::vector<bool> hoveredWrites_;
    // Declared after the vector that the callback fills, so it is destroyed first.
    Subscription subscription_;
};

TEST_F(NotchControllerTest, OpensA700By260PanelAtTheTopCentreThatLetsClicksThrough) {
    notch();
    EXPECT_TRUE(platform.panel.isOpen());
    // The panel is centred on the 1512-wide screen, x = 756 - 350 = 406, and hangs from the top
    // edge, y = 982 - 260 = 722.
    EXPECT_EQ(platform.panel.frame(), (Rect{406, 722, 700, 260}));
    // A recorded true means that clicks pass through, so building the controller makes exactly one
    // switch, to letting them through.
    EXPECT_EQ(platform.panel.switches(), std::vector<bool>{true});
    EXPECT_FALSE(notch().panelTakesClicks());
    EXPECT_EQ(notch().metrics(), (NotchMetrics{200, 32}));
    EXPECT_EQ(platform.hoverTimer.interval(), 0.05);
}

TEST_F(NotchControllerTest, UsesTheNotchedScreenThoughAnotherIsMain) {
    platform.screens.clear();
    const ScreenId main = platform.screens.add({0, 0, 1920, 1080});
    const ScreenId notched = platform.screens.add({1920, 0, 1512, 982}, 32, 656, 656);
    platform.screens.setMainScreen(main);
    EXPECT_EQ(notch().screen()->id, notched);
    // The centre is taken within the notched screen and then shifted by that screen's own origin
    // of 1920.
    EXPECT_EQ(platform.panel.frame(), (Rect{1920 + 756 - 350, 722, 700, 260}));
}

// The band is centred on x 720, so it spans 686 up to but not including 754, and its bottom edge
// is 900 - 24 = 876. The point at 900.5 still counts because the zone reaches one point above the
// screen.
TEST_F(NotchControllerTest, WithoutANotchTheCollapsedZoneIsA68By24BandOnTheMainScreen) {
    platform.screens.clear();
    platform.screens.add({0, 0, 1440, 900});
    EXPECT_EQ(notch().metrics(), (NotchMetrics{0, 24}));
    EXPECT_EQ(notch().body(), (Size{68, 24}));
    for (const auto& [at, inside] : std::vector<std::pair<Point, bool>>{
             {{686, 876}, true}, {{685.9, 890}, false}, {{753.9, 890}, true}, {{754, 890}, false},
             {{720, 875.9}, false}, {{720, 900.5}, true}}) {
        mouseAt(at);
        notch().checkHover();
        EXPECT_EQ(live.hovered.get(), inside) << at.x << ", " << at.y;
        // Each point must be tried against the collapsed band. Left true by the first point,
        // hovered would put the wider expanded zone in force and 685.9 would count as inside.
        live.hovered = false;
    }
}

TEST_F(NotchControllerTest, TheHoverTimerChecksEvery50Milliseconds) {
    notch();
    mouseAt({kCentreX, kTop - 1});
    // The microsecond before and after 100.05 brackets the first check, so neither assertion
    // depends on how a time exactly on the grid is rounded.
    at(kStart + 0.05 - 1e-6);
    EXPECT_FALSE(live.hovered.get());
    at(kStart + 0.05 + 1e-6);
    EXPECT_TRUE(live.hovered.get());
    EXPECT_TRUE(notch().panelTakesClicks());
    mouseAt({0, 0});
    at(kStart + 0.1 - 1e-6);
    EXPECT_TRUE(live.hovered.get());
    at(kStart + 0.1 + 1e-6);
    EXPECT_FALSE(live.hovered.get());
    EXPECT_FALSE(notch().panelTakesClicks());
}

TEST_F(NotchControllerTest, WhileTheMouseRestsTheCheckSleepsAndAMoveOrThePinWakesItOnTheSameGrid) {
    notch();
    mouseAt({0, 0});
    at(kStart + 0.11);  // two checks decide the same: the timer sleeps
    EXPECT_EQ(platform.scheduler.nextDeadline(), std::numeric_limits<double>::infinity());
    at(kStart + 60.012);
    mouseAt({kCentreX, kTop - 1});
    // The move comes at 60.012 s, but the check waits for the next multiple of 0.05 s after the
    // start, 60.05, instead of running 0.05 s after the move.
    EXPECT_DOUBLE_EQ(platform.scheduler.nextDeadline(), kStart + 60.05);
    at(kStart + 60.05 - 1e-6);
    EXPECT_FALSE(live.hovered.get());
    at(kStart + 60.05 + 1e-6);
    EXPECT_TRUE(live.hovered.get());

    mouseAt({0, 0});
    at(kStart + 60.2);
    mouseAt({kCentreX, kTop - 50});  // below the collapsed band, inside the expanded body
    at(kStart + 60.3);
    ASSERT_FALSE(live.hovered.get());
    ASSERT_EQ(platform.scheduler.nextDeadline(), std::numeric_limits<double>::infinity());
    live.pinned = true;  // the open body now reaches the resting mouse
    at(kStart + 60.35 + 1e-6);
    EXPECT_TRUE(live.hovered.get());
}

// The expanded zone's bottom edge is 786 - 10 = 776 once hovered, so 781 keeps the hover and 775
// ends it. The wider zone used for leaving keeps the panel from flickering at its edge.
TEST_F(NotchControllerTest, OnceHoveredThePointerMustLeaveTheExpandedBodyByMoreThan10Points) {
    notch();
    mouseAt({kCentreX, kTop});
    notch().checkHover();
    ASSERT_TRUE(live.hovered.get());
    // The expanded body is 460 × 196: its bottom edge is at y 786.
    mouseAt({kCentreX, 786 - 5});
    notch().checkHover();
    EXPECT_TRUE(live.hovered.get());
    EXPECT_TRUE(notch().panelTakesClicks());
    mouseAt({kCentreX, 786 - 11});
    notch().checkHover();
    EXPECT_FALSE(live.hovered.get());
    EXPECT_FALSE(notch().panelTakesClicks());
    // Not hovered any more, the same point 5 below the body is outside the collapsed zone.
    mouseAt({kCentreX, 786 - 5});
    notch().checkHover();
    EXPECT_FALSE(live.hovered.get());
}

// The collapsed zone spans x 622 to 890 and y 950 to 983 on the screen. Taking off the panel's x
// of 406 gives 216, and measuring down from 982 gives -1, with a height of 32 + 1 = 33.
TEST_F(NotchControllerTest, ThePanelIsToldTheZoneTheNextCheckUsesInItsViewCoordinates) {
    notch();
    // Panel at (406, 722); the zones reach one point above the screen, so -1 in the view.
    EXPECT_EQ(platform.panel.hoverZone(), (Rect{216, -1, 268, 33})) << "collapsed";
    struct Case {
        const char* what;
        Point mouse;
        bool pinned;
        Rect zone;
    };
    // The padded zone is 460 + 2 × 10 = 480 wide and 196 + 10 + 1 = 207 high. Pinned without hover
    // there is no pad, which leaves 460 by 197.
    const Case cases[] = {
        {"hovered: the expanded body and its pad", {kCentreX, kTop}, false, {110, -1, 480, 207}},
        {"left again: the collapsed band", {0, 0}, false, {216, -1, 268, 33}},
        {"pinned, not hovered: the expanded body", {0, 0}, true, {120, -1, 460, 197}},
    };
    // The cases share one controller and run in order: the second starts hovered because of the
    // first, and shows that the zone shrinks in the same check that ends the hover.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        live.pinned = c.pinned;
        mouseAt(c.mouse);
        notch().checkHover();
        EXPECT_EQ(platform.panel.hoverZone(), c.zone);
    }
}

TEST_F(NotchControllerTest, WhilePinnedTheZoneIsTheExpandedBodyWithoutPad) {
    live.pinned = true;
    notch();
    mouseAt({kCentreX, 786 - 5});
    notch().checkHover();
    EXPECT_FALSE(live.hovered.get());
    // One point inside the left edge at 526 and exactly on the bottom edge, which belongs to the
    // zone.
    mouseAt({kCentreX - 229, 786});
    notch().checkHover();
    EXPECT_TRUE(live.hovered.get());
    EXPECT_TRUE(notch().panelTakesClicks());
}

// The toast body reaches down to 908 and left to 571, but the zone stays the collapsed band, from
// 950 up and from 622 on. The points (756, 942) and (586, 972) lie between the two, one below the
// band and one beside it.
TEST_F(NotchControllerTest, AToastDoesNotWidenTheZone) {
    notch();
    live.showToast(Toast::lost);
    settleNow();
    EXPECT_EQ(notch().mode(), NotchMode::toast);
    EXPECT_EQ(notch().body(), (Size{370, 74}));
    // Inside the visible toast body, outside the collapsed one.
    mouseAt({kCentreX, kTop - 40});
    notch().checkHover();
    EXPECT_FALSE(live.hovered.get());
    mouseAt({kCentreX - 170, kTop - 10});
    notch().checkHover();
    EXPECT_FALSE(live.hovered.get());
    EXPECT_FALSE(notch().panelTakesClicks());
}

TEST_F(NotchControllerTest, ARestingPointerCausesNoFurtherWritesOrSwitches) {
    notch();
    recordHoveredWrites();
    mouseAt({kCentreX, kTop - 10});
    // One second covers about twenty hover intervals, so a write or switch repeated per check
    // would show up as extra entries.
    wait(1);
    EXPECT_EQ(hoveredWrites(), std::vector<bool>{true});
    EXPECT_EQ(platform.panel.switches(), (std::vector<bool>{true, false}));
    mouseAt({10, 10});
    wait(1);
    EXPECT_EQ(hoveredWrites(), (std::vector<bool>{true, false}));
    EXPECT_EQ(platform.panel.switches(), (std::vector<bool>{true, false, true}));
}

// Lowering the screen by 100 puts its top edge at 882 and the band at 850 to 883. The old spot at
// 972 is now above the zone and 872 is inside it, although the controller was built before the
// move.
TEST_F(NotchControllerTest, ReadsTheScreenFrameAfreshAtEveryCheck) {
    notch();
    platform.screens.setFrame(notchedScreen, {0, -100, 1512, 982});
    mouseAt({kCentreX, kTop - 10});
    notch().checkHover();
    EXPECT_FALSE(live.hovered.get());
    mouseAt({kCentreX, kTop - 110});
    notch().checkHover();
    EXPECT_TRUE(live.hovered.get());
}

// The controller still has its screen when the list is emptied, so the band stays where it was and
// goes on answering to the pointer.
TEST_F(NotchControllerTest, AScreenThatGoesAwayKeepsItsLastFrame) {
    notch();
    platform.screens.clear();
    mouseAt({kCentreX, kTop - 10});
    notch().checkHover();
    EXPECT_TRUE(live.hovered.get());
}

TEST_F(NotchControllerTest, WithNoScreenAtAllNothingHovers) {
    platform.screens.clear();
    EXPECT_FALSE(notch().screen());
    EXPECT_EQ(notch().metrics(), (NotchMetrics{0, 24}));
    // These points would all lie inside a 68 by 24 band hung from an empty rectangle at the
    // origin, which would span x -34 to 34 and y -24 to 1. Having no screen must therefore not be
    // treated as a screen of size zero.
    for (Point at : {Point{0, 0}, Point{0, -1}, Point{-1, -1}}) {
        mouseAt(at);
        notch().checkHover();
        EXPECT_FALSE(live.hovered.get());
    }
    EXPECT_EQ(platform.panel.switches(), std::vector<bool>{true});
}

TEST_F(NotchControllerTest, ThePinButtonTogglesPinnedOnlyWhenItCanBeClicked) {
    notch();
    // Collapsed, the panel shows no pin, so the press is refused and returns false.
    EXPECT_FALSE(notch().pressPinButton());
    mouseAt({kCentreX, kTop - 10});
    tick();
    ASSERT_EQ(notch().mode(), NotchMode::expanded);
    ASSERT_TRUE(notch().pressPinButton());
    EXPECT_TRUE(live.pinned.get());
    // The pin is written through to the defaults store as well as to Live.
    EXPECT_TRUE(platform.defaults.boolValue("pinned"));

    mouseAt({10, 10});
    tick();
    // The pin alone keeps the body expanded. With the pointer away the panel lets clicks through,
    // so the button refuses the press and the pin stays set.
    EXPECT_EQ(notch().mode(), NotchMode::expanded);
    EXPECT_FALSE(notch().panelTakesClicks());
    EXPECT_FALSE(notch().pressPinButton());
    EXPECT_TRUE(live.pinned.get());

    mouseAt({kCentreX, kTop - 10});
    tick();
    ASSERT_TRUE(notch().pressPinButton());
    EXPECT_FALSE(live.pinned.get());
    // Unpinned, the body collapses as soon as the pointer leaves.
    mouseAt({10, 10});
    tick();
    EXPECT_EQ(notch().mode(), NotchMode::collapsed);
}

TEST_F(NotchControllerTest, AQuestionUnderARestingPointerTakesItsClicksAndLetsThemThroughOnceAnswered) {
    // Where Pair will be: below the collapsed band, so clicks pass through at first.
    mouseAt({kCentreX + 58, kTop - 93});
    wait(1);
    ASSERT_FALSE(notch().panelTakesClicks());
    live.pairing = PairingQuestion{1, "Ada's Watch", std::nullopt, true};
    tick();
    EXPECT_TRUE(notch().panelTakesClicks());
    EXPECT_TRUE(live.hovered.get());
    EXPECT_EQ(notch().mode(), NotchMode::question);
    // The question's 370 by 116 body gains a pad of 10 at the sides and bottom and the extra row
    // on top: 390 by 127, starting at 350 - 195 = 155.
    EXPECT_EQ(platform.panel.hoverZone(), (Rect{155, -1, 390, 127})) << "the question's body, padded";

    live.pairing = std::nullopt;
    tick();
    // Hovered still, and the expanded body reaches that far down: the card takes the click.
    EXPECT_EQ(notch().mode(), NotchMode::expanded);
    EXPECT_TRUE(notch().panelTakesClicks());
}

// The pin's frame includes its left and top edges and excludes its right and bottom ones. The
// first two clicks just miss it, yet return true because the panel itself takes them; the top left
// corner hits.
TEST_F(NotchControllerTest, AClickElsewhereOnThePanelChangesNothing) {
    live.pinned = true;
    mouseAt({kCentreX, kTop - 10});
    tick();
    ASSERT_TRUE(notch().panelTakesClicks());
    const Rect pin = *notch().view().pinButtonFrame(NotchController::kPanelSize);
    EXPECT_TRUE(platform.panel.click({pin.minX() - 0.5, pin.centre().y}));
    EXPECT_TRUE(platform.panel.click({pin.centre().x, pin.maxY()}));
    EXPECT_TRUE(live.pinned.get());
    EXPECT_TRUE(platform.panel.click({pin.minX(), pin.minY()}));
    EXPECT_FALSE(live.pinned.get());
}

TEST_F(NotchControllerTest, AFiringAfterTheControllerIsGoneDoesNothing) {
    {
        // Declared before the controller that refers to it, so it is destroyed after that
        // controller.
        Live other(platform.mainQueue, platform.defaults);
        NotchController gone(other, NotchPlatform{platform.screens, platform.mouse, platform.hoverTimer,
                                                  platform.panel, platform.scheduler, platform.mainQueue});
        // The scheduler does not run again before the block ends, so whatever this write leaves
        // queued comes due after the controller is destroyed.
        other.hovered = true;
    }
    mouseAt({kCentreX, kTop - 10});
    // Advances the scheduler directly because at() would build the fixture's own controller on the
    // same panel and add a switch to the list.
    platform.scheduler.advanceTo(kStart + 1);
    EXPECT_EQ(platform.panel.switches(), std::vector<bool>{true});
}

}  // namespace
}  // namespace velmora::test
