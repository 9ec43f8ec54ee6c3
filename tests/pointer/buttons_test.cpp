/*
 * Replays aim movement through the pointer fixture, sends click, right-click, grab and drop
 * packets, and compares the mouse events the simulated input recorded. The landing point depends
 * on the moment the gesture is dated to, by stamp or look-back, and on the history of posted
 * points. When the stream is paused, stale or idle, or the history is empty, the cursor takes
 * over. Later tests cover the held drag, which turns the leading move into a drag and outlives
 * refused events.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pointer/pointer_fixture.hpp"

namespace velmora {
namespace {

using test::PrintTo;

using test::occurrences;
using test::PointerFixture;
using MouseEvent = sim::SimInputEvents::MouseEvent;
using enum MouseEventType;

constexpr MouseButton kLeft = MouseButton::left;
constexpr MouseButton kRight = MouseButton::right;

enum class Gesture { click, rightClick, grab };

// A grab packet here is the press half, so these cases leave the drag held; the tests that need a
// drop send it themselves.
test::Bytes packetFor(Gesture g, std::optional<std::uint16_t> stamp) {
    switch (g) {
        case Gesture::click:
            return test::click(stamp);
        case Gesture::rightClick:
            return test::rightClick(stamp);
        case Gesture::grab:
            return test::grab(true, stamp);
    }
    return {};
}

// The pointer has been moving for 0.6 s; the gesture arrives 2 ms after the last
// sample. Its moment is the look-back before its arrival, or its stamp read on the
// watch clock; it lands on the newest point posted not later than that moment.
struct LandingCase {
    const char* name;
    Gesture gesture;
    std::optional<int> stampMs;  // relative to the last aim stamp
    double lookBack;             // s before arrival, without a stamp
    std::vector<std::pair<MouseEventType, MouseButton>> events;
};

class LandingTest : public PointerFixture, public ::testing::WithParamInterface<LandingCase> {};

// The expected point is worked out from the fixture's record of posts before the packet is
// written. The comparison is exact, since a gesture reuses a posted point and does not
// interpolate.
TEST_P(LandingTest, LandsWhereThePointerWasAtTheMoment) {
    const LandingCase& c = GetParam();
    sweep({300, 300}, {1100, 600}, 60);
    const double lastSample = now();
    const std::uint16_t lastStamp = watchStamp();
    wait(0.002);
    // Stamps count from the last sample, look-backs from the arrival 2 ms later: a stamp of -253
    // means 0.253 s before the last sample, a look-back of 0.1 means 0.098 s before it.
    const double moment = c.stampMs ? lastSample + *c.stampMs / 1000.0 : now() - c.lookBack;
    const test::Posted* expected = lastMoveAtOrBefore(moment);
    if (!expected) expected = &posted.front();  // earlier than every entry: the oldest
    const std::size_t before = mouse().size();

    std::optional<std::uint16_t> stamp;
    // The cast wraps as the 16-bit watch stamp does: with a last stamp of 100, -253 gives 65383.
    if (c.stampMs) stamp = static_cast<std::uint16_t>(lastStamp + *c.stampMs);
    write(packetFor(c.gesture, stamp));

    ASSERT_EQ(mouse().size(), before + c.events.size());
    for (std::size_t i = 0; i < c.events.size(); ++i) {
        EXPECT_EQ(mouse()[before + i],
                  (MouseEvent{c.events[i].first, expected->at, c.events[i].second}))
            << "event " << i;
    }
    // The glide starts again from there.
    EXPECT_EQ(receiver().engine().shown(), expected->at);
}

// The leading move puts the pointer on the landing point before the press. It carries the left
// button even ahead of a right click.
const std::vector<std::pair<MouseEventType, MouseButton>> kClick{{moved, kLeft}, {leftDown, kLeft}, {leftUp, kLeft}};
const std::vector<std::pair<MouseEventType, MouseButton>> kRightClick{
    {moved, kLeft}, {rightDown, kRight}, {rightUp, kRight}};
const std::vector<std::pair<MouseEventType, MouseButton>> kGrab{{moved, kLeft}, {leftDown, kLeft}};

// Rows with a stamp leave lookBack at 0, which the test then ignores. The sweep lasts 0.6 s, so
// -903 dates the click to before its first post.
INSTANTIATE_TEST_SUITE_P(
    Gestures, LandingTest,
    ::testing::Values(LandingCase{"ClickLooksBackATenth", Gesture::click, std::nullopt, 0.1, kClick},
                      LandingCase{"RightClickLooksBackATenth", Gesture::rightClick, std::nullopt, 0.1, kRightClick},
                      LandingCase{"GrabLooksBackFortyFiveHundredths", Gesture::grab, std::nullopt, 0.45, kGrab},
                      LandingCase{"StampedClickUsesItsMoment", Gesture::click, -253, 0, kClick},
                      LandingCase{"StampedRightClickUsesItsMoment", Gesture::rightClick, -37, 0, kRightClick},
                      LandingCase{"StampedGrabUsesItsMoment", Gesture::grab, -97, 0, kGrab},
                      LandingCase{"StampAfterTheLastSampleTakesTheNewest", Gesture::click, 1, 0, kClick},
                      LandingCase{"EarlierThanEveryEntryTakesTheOldest", Gesture::click, -903, 0, kClick}),
    test::ByName{});

// Without a live, fresh stream and a history, a gesture lands on the cursor and leaves
// the glide alone.
enum class Situation { emptyHistory, staleStream, paused, idleAfterUnsubscribe };

struct CursorCase {
    const char* name;
    Situation situation;
    // A stamp must not bring back the history of a stale or paused stream.
    bool stamped;
};

class CursorTest : public PointerFixture, public ::testing::WithParamInterface<CursorCase> {
protected:
    void moveAWhile() { sweep({300, 300}, {900, 500}, 40); }
};

TEST_P(CursorTest, LandsOnTheCursor) {
    const CursorCase& c = GetParam();
    switch (c.situation) {
        case Situation::emptyHistory:
            restAt({700, 400});
            break;
        case Situation::staleStream:
            moveAWhile();
            // Past the limit of about 0.3 s for a fresh stream, yet short of the 1.5 s after which
            // the watch is lost, so the phase is still live.
            wait(0.35);
            break;
        case Situation::paused:
            moveAWhile();
            write(test::pause(true));
            // Moving on after the pause keeps the samples fresh, so the pause alone sends the
            // click to the cursor.
            moveAWhile();
            break;
        case Situation::idleAfterUnsubscribe:
            moveAWhile();
            unsubscribe();
            break;
    }
    const Point shown = receiver().engine().shown();
    // Far from the swept points, so a landing taken from the history cannot pass for the cursor.
    platform.input.setCursor({33, 44});
    const std::size_t before = mouse().size();
    write(test::click(c.stamped ? std::optional<std::uint16_t>(watchStamp(-0.05)) : std::nullopt));
    ASSERT_EQ(mouse().size(), before + 3);
    for (std::size_t i = before; i < mouse().size(); ++i) EXPECT_EQ(mouse()[i].at, (Point{33, 44}));
    EXPECT_EQ(receiver().engine().shown(), shown);
}

INSTANTIATE_TEST_SUITE_P(
    Situations, CursorTest,
    ::testing::Values(CursorCase{"EmptyHistory", Situation::emptyHistory, false},
                      CursorCase{"StaleStream", Situation::staleStream, false},
                      CursorCase{"StaleStreamStamped", Situation::staleStream, true},
                      CursorCase{"Paused", Situation::paused, true},
                      CursorCase{"IdleAfterUnsubscribe", Situation::idleAfterUnsubscribe, false}),
    test::ByName{});

class ButtonsTest : public PointerFixture {};

// The right click does not end the left drag: its leading move goes out as leftDragged and no
// leftUp follows.
TEST_F(ButtonsTest, ClickWhileADragIsHeldPostsADragBeforeThePress) {
    sweep({300, 300}, {900, 500}, 30);
    write(test::grab(true));
    const std::size_t before = mouse().size();
    write(test::rightClick());
    ASSERT_EQ(mouse().size(), before + 3);
    const Point p = mouse()[before].at;
    EXPECT_EQ(mouse()[before], (MouseEvent{leftDragged, p, kLeft}));
    EXPECT_EQ(mouse()[before + 1], (MouseEvent{rightDown, p, kRight}));
    EXPECT_EQ(mouse()[before + 2], (MouseEvent{rightUp, p, kRight}));
}

// With no display an event would land nowhere (the system answers an empty main
// display): the gestures are still logged and counted, and nothing is posted.
TEST_F(ButtonsTest, WithoutAnyDisplayNothingIsPosted) {
    platform.input.setDisplays({});
    sweep({300, 300}, {900, 500}, 30);
    for (const test::Bytes& packet : {test::click(), test::rightClick(), test::grab(true), test::grab(false)})
        write(packet);
    // More than 0.3 s of silence would drop a held drag, so the single drop logged below also
    // shows that the drop packet had already ended it.
    wait(1);
    EXPECT_TRUE(mouse().empty());
    EXPECT_EQ(occurrences(output(), "\nclick\n"), 1u);
    EXPECT_EQ(occurrences(output(), "\ndrop\n"), 1u);
}

TEST_F(ButtonsTest, DropWithoutAHeldDragDoesNothing) {
    sweep({300, 300}, {900, 500}, 30);
    const std::size_t before = mouse().size();
    // No time passes between the snapshots and the checks, so no tick can add a move or a status
    // line.
    const std::string logged = output();
    write(test::grab(false));
    EXPECT_EQ(mouse().size(), before);
    EXPECT_EQ(output(), logged);
}

TEST_F(ButtonsTest, SecondGrabWhileHeldIsIgnored) {
    sweep({300, 300}, {900, 500}, 30);
    write(test::grab(true));
    const std::size_t before = mouse().size();
    write(test::grab(true));
    EXPECT_EQ(mouse().size(), before);
    EXPECT_EQ(occurrences(output(), "\ngrab\n"), 1u);
}

TEST_F(ButtonsTest, DropWithAStampReleasesWhereThePointerWasThen) {
    sweep({300, 300}, {900, 500}, 30);
    write(test::grab(true));
    sweep({900, 500}, {1000, 800}, 30);
    const double moment = now() - 0.123;
    const test::Posted* expected = lastMoveAtOrBefore(moment);
    ASSERT_TRUE(expected);
    const std::size_t before = mouse().size();
    write(test::grab(false, watchStamp(-0.123)));
    ASSERT_EQ(mouse().size(), before + 2);
    EXPECT_EQ(mouse()[before], (MouseEvent{leftDragged, expected->at, kLeft}));
    EXPECT_EQ(mouse()[before + 1], (MouseEvent{leftUp, expected->at, kLeft}));
    EXPECT_TRUE(output().ends_with("\ndrop\n"));
}

TEST_F(ButtonsTest, RefusedEventsAreSkippedButTheDragStateStillChanges) {
    sweep({300, 300}, {900, 500}, 30);
    // Only the posting fails: the press is lost, but dragging() turns true, and the later click
    // shows it by starting with leftDragged.
    platform.input.setRefuseEvents(true);
    write(test::grab(true));
    EXPECT_TRUE(receiver().engine().dragging());
    platform.input.setRefuseEvents(false);
    const std::size_t before = mouse().size();
    write(test::click());
    ASSERT_EQ(mouse().size(), before + 3);
    EXPECT_EQ(mouse()[before].type, leftDragged);
    write(test::grab(false));
    EXPECT_FALSE(receiver().engine().dragging());
    EXPECT_EQ(mouse().back().type, leftUp);
}

// After two seconds of motion the history holds one second: a gesture dated further
// back lands on a point posted one second before the newest.
TEST_F(ButtonsTest, HistoryKeepsOneSecond) {
    sweep({100, 100}, {1300, 800}, 200);
    const double newest = posted.back().t;
    // 1.503 s back is older than the history, so the oldest entry kept is used.
    write(test::click(watchStamp(-1.503)));
    const Point landed = mouse().back().at;
    const test::Posted* entry = nullptr;
    // Finds the posting time of the landing point by its position. The first match is the original
    // move, since the click's own events come later.
    for (const auto& p : posted) {
        if (p.type == moved && p.at == landed) {
            entry = &p;
            break;
        }
    }
    ASSERT_TRUE(entry);
    // With ticks 1/240 s apart, the oldest entry is more than about 0.9958 s and at most 1 s older
    // than the newest.
    EXPECT_LE(newest - entry->t, engine::kHistorySpan + 1e-9);
    EXPECT_GT(newest - entry->t, engine::kHistorySpan - engine::kTickInterval - 1e-9);
}

}  // namespace
}  // namespace velmora
