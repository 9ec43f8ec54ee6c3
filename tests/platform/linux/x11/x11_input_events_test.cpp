/*
 * Posts mouse and wheel events through X11InputEvents to an Xvfb server and checks the outcome
 * from a second X client, so the code under test is not its own witness. Before each test the
 * fixture sets the monitors first and opens the events after, so that they begin with a known
 * layout. Points are relative to the main display's corner while the observer speaks root
 * coordinates; the two agree only when the primary monitor sits at the root origin. Tests that
 * stop the server start one of their own.
 */
#include "platform/linux/x11/x11_input_events.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/base/event_loop_queue.hpp"
#include "support/x_observer.hpp"
#include "support/xvfb.hpp"

namespace velmora::linux_platform {
namespace {

using test::MonitorLayout;
using test::pollUntil;
using test::SeenEvent;
using test::Xvfb;

// The primary's corner is at root x 1440, so root and program coordinates differ by 1440 in x:
// LEFT, at root 0, lies at -1440 for the program.
const std::vector<MonitorLayout> kPrimaryOnTheRight{
    {"LEFT", 0, 0, 1440, 900, false, true}, {"RIGHT", 1440, 0, 1280, 1024, true, false}};

class X11InputEventsTest : public ::testing::Test {
protected:
    // The suite's tests share this server, and it keeps the monitors the last one set, which is
    // why SetUp sets them again.
    static void SetUpTestSuite() { server_ = std::make_unique<Xvfb>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(server_->running()) << server_->failure();
        useMonitors(test::sideBySideMonitors());
        observer_ = std::make_unique<test::XObserver>(server_->displayName());
    }

    void useMonitors(const std::vector<MonitorLayout>& monitors) {
        ASSERT_EQ(test::setMonitors(server_->displayName(), monitors), "");
        // Opened after the layout is set, so the first list of displays already shows it. A second
        // call replaces the events opened by SetUp.
        auto opened = X11InputEvents::open(server_->displayName());
        ASSERT_TRUE(opened.events) << opened.error;
        events_ = std::move(opened.events);
    }

    std::vector<Rect> displays() {
        auto span = events_->activeDisplays();
        return {span.begin(), span.end()};
    }

    // Where the X server has the pointer.
    Point pointer() {
        const test::ScreenPoint at = observer_->pointer();
        return {at.x, at.y};
    }

    // The input of the observer's windows from now until one event matches `last`, that
    // one included, or until the bounded wait ends.
    std::vector<SeenEvent> collectUntil(bool (*last)(const SeenEvent&)) {
        // Tests post first and collect afterwards, so they count on this dropping only what the
        // observer has already noted, not input still on its way.
        observer_->forget();
        pollUntil([&] {
            observer_->waitForEvents(0.01);
            return std::ranges::any_of(observer_->seen(), last);
        });
        const std::vector<SeenEvent>& seen = observer_->seen();
        const auto match = std::ranges::find_if(seen, last);
        // Cuts after the first match, since a wait may have read past it: press, release, motion
        // with isRelease gives press and release. Without a match, all that came is returned.
        return {seen.begin(), match == seen.end() ? match : match + 1};
    }

    static inline std::unique_ptr<Xvfb> server_;
    std::unique_ptr<X11InputEvents> events_;
    std::unique_ptr<test::XObserver> observer_;
};

// Runs work on the queue and returns once it has run.
void onQueue(EventLoopQueue& queue, const std::function<void()>& work) {
    std::promise<void> ran;
    std::future<void> done = ran.get_future();
    queue.post([&] {
        work();
        ran.set_value();
    });
    // Once the future is ready, what the work wrote into the caller's locals can be read without a
    // lock.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the queue went quiet";
}

// True for wheel clicks too, which X reports as presses of buttons 4 and 5.
bool isPress(const SeenEvent& s) { return s.kind == SeenEvent::Kind::press; }
bool isRelease(const SeenEvent& s) { return s.kind == SeenEvent::Kind::release; }
bool isMotion(const SeenEvent& s) { return s.kind == SeenEvent::Kind::motion; }

TEST_F(X11InputEventsTest, ListsActiveMonitorsWithThePrimaryFirstAsTheMainDisplay) {
    EXPECT_EQ(displays(), (std::vector<Rect>{{0, 0, 1440, 900}, {1440, 0, 1280, 1024}}));
    EXPECT_EQ(events_->mainDisplayBounds(), (Rect{0, 0, 1440, 900}));
}

TEST_F(X11InputEventsTest, PrimaryAwayFromTheRootOriginShiftsTheWholeSpace) {
    useMonitors(kPrimaryOnTheRight);
    EXPECT_EQ(displays(), (std::vector<Rect>{{0, 0, 1280, 1024}, {-1440, 0, 1440, 900}}));
    EXPECT_EQ(events_->mainDisplayBounds(), (Rect{0, 0, 1280, 1024}));

    // 10 + 1440 gives root x 1450. The observer has its own connection and may ask before the
    // server has handled the move, hence the polling.
    events_->postMouse(MouseEventType::moved, {10, 20}, MouseButton::left);
    EXPECT_TRUE(pollUntil([&] { return pointer() == Point{1450, 20}; }))
        << pointer().x << "," << pointer().y;
    EXPECT_EQ(events_->cursorLocation(), (Point{10, 20}));

    // A negative x is a valid point here: -1000 + 1440 = 440, which is on LEFT.
    events_->postMouse(MouseEventType::moved, {-1000, 500}, MouseButton::left);
    EXPECT_EQ(events_->cursorLocation(), (Point{-1000, 500}));
    EXPECT_EQ(pointer(), (Point{440, 500}));
}

TEST_F(X11InputEventsTest, FollowsMonitorChangesThroughTheQueuesLoopWithoutBeingReopened) {
    EventLoopQueue queue;
    // From here to the end of the test the events are used only on the queue's thread, even for
    // plain reads, so that two threads never use them at once.
    onQueue(queue, [&] { events_->serveOn(queue); });
    const auto displaysOnQueue = [&] {
        std::vector<Rect> seen;
        onQueue(queue, [&] { seen = displays(); });
        return seen;
    };
    ASSERT_EQ(displaysOnQueue().size(), 2u);
    ASSERT_EQ(test::setMonitors(server_->displayName(), kPrimaryOnTheRight), "");
    EXPECT_TRUE(pollUntil([&] {
        return displaysOnQueue() == std::vector<Rect>{{0, 0, 1280, 1024}, {-1440, 0, 1440, 900}};
    }));
    Rect main;
    onQueue(queue, [&] { main = events_->mainDisplayBounds(); });
    EXPECT_EQ(main, (Rect{0, 0, 1280, 1024}));

    // Replies read by calls of our own may bring the report in with them, off the
    // socket; it is taken all the same.
    ASSERT_EQ(test::setMonitors(server_->displayName(), {{"ONLY", 0, 0, 2720, 1024, true, true}}),
              "");
    EXPECT_TRUE(pollUntil([&] {
        onQueue(queue, [&] { events_->cursorLocation(); });
        return displaysOnQueue() == std::vector<Rect>{{0, 0, 2720, 1024}};
    }));
}

TEST_F(X11InputEventsTest, MoveLandsOnTheRoundedPointAndIsReadBack) {
    // Covers both ways of rounding: 700.4 goes down to 700 and 450.6 up to 451, where cutting off
    // would give 450.
    events_->postMouse(MouseEventType::moved, {700.4, 450.6}, MouseButton::left);
    EXPECT_EQ(events_->cursorLocation(), (Point{700, 451}));
    EXPECT_TRUE(pollUntil([&] { return pointer() == Point{700, 451}; }));

    events_->postMouse(MouseEventType::moved, {2000, 1000}, MouseButton::left);  // second monitor
    EXPECT_EQ(events_->cursorLocation(), (Point{2000, 1000}));
}

TEST_F(X11InputEventsTest, PressAndReleaseReachTheWindowUnderThePoint) {
    struct Case {
        MouseEventType down;
        MouseEventType up;
        unsigned int button;
    };
    observer_->openWindow(100, 100, 200, 200);
    for (const Case& c : {Case{MouseEventType::leftDown, MouseEventType::leftUp, 1},
                          Case{MouseEventType::rightDown, MouseEventType::rightUp, 3}}) {
        SCOPED_TRACE(c.button);
        // MouseButton::left is passed for the right button as well, so the event type alone must
        // decide which button is pressed.
        events_->postMouse(c.down, {150, 160}, MouseButton::left);
        events_->postMouse(c.up, {150, 160}, MouseButton::left);
        std::vector<SeenEvent> clicks;
        for (const SeenEvent& s : collectUntil(isRelease))
            if (!isMotion(s)) clicks.push_back(s);
        ASSERT_EQ(clicks.size(), 2u);
        EXPECT_TRUE(isPress(clicks[0]));
        EXPECT_EQ(clicks[0].button, c.button);
        EXPECT_EQ(clicks[0].at.x, 150);
        EXPECT_EQ(clicks[0].at.y, 160);
        EXPECT_TRUE(isRelease(clicks[1]));
        EXPECT_EQ(clicks[1].button, c.button);
    }
}

TEST_F(X11InputEventsTest, DragMovesWithButtonOneHeld) {
    observer_->openWindow(100, 100, 200, 200);
    events_->postMouse(MouseEventType::leftDown, {150, 150}, MouseButton::left);
    events_->postMouse(MouseEventType::leftDragged, {180, 170}, MouseButton::left);
    events_->postMouse(MouseEventType::leftUp, {180, 170}, MouseButton::left);
    const std::vector<SeenEvent> seen = collectUntil(isRelease);

    ASSERT_FALSE(seen.empty());
    const auto drag = std::ranges::find_if(
        seen, [](const SeenEvent& s) { return isMotion(s) && s.at.x == 180 && s.at.y == 170; });
    ASSERT_NE(drag, seen.end());
    // Tells a drag from a plain move, which would reach the same point with no button held.
    EXPECT_TRUE(drag->leftHeld);
    EXPECT_TRUE(isRelease(seen.back()));
    EXPECT_EQ(seen.back().at.x, 180);
}

TEST_F(X11InputEventsTest, ScrollPixelsBecomeWheelClicksAndTheRestCarries) {
    static_assert(X11InputEvents::kPixelsPerWheelClick == 50, "the steps below assume 50");
    observer_->openWindow(100, 100, 200, 200);
    // A move after each step marks where that step's clicks end.
    auto wheelPressesOf = [&](std::int32_t pixels, double markX) {
        events_->postScroll(pixels);
        // Each mark has a new x, because X sends no motion when the pointer stays where it is.
        // Only marks use y 200, so the opening move to y 150 cannot end a collection.
        events_->postMouse(MouseEventType::moved, {markX, 200}, MouseButton::left);
        std::vector<unsigned int> buttons;
        for (const SeenEvent& s : collectUntil([](const SeenEvent& s) { return isMotion(s) && s.at.y == 200; }))
            if (isPress(s)) buttons.push_back(s.button);
        return buttons;
    };
    events_->postMouse(MouseEventType::moved, {150, 150}, MouseButton::left);

    // 250 / 50 is five clicks with nothing left; positive pixels press button 4, negative ones
    // button 5.
    EXPECT_EQ(wheelPressesOf(250, 151), (std::vector<unsigned int>{4, 4, 4, 4, 4}));
    EXPECT_EQ(wheelPressesOf(-30, 152), (std::vector<unsigned int>{}));
    EXPECT_EQ(wheelPressesOf(-30, 153), (std::vector<unsigned int>{5}));  // -60: one, -10 left
    EXPECT_EQ(wheelPressesOf(35, 154), (std::vector<unsigned int>{}));    // 25
    EXPECT_EQ(wheelPressesOf(25, 155), (std::vector<unsigned int>{4}));   // 50: one, none left
}

TEST(X11InputEventsOpen, SaysWhyWhenNoDisplayCanBeOpened) {
    const char* saved = std::getenv("DISPLAY");
    const std::string previous = saved ? saved : "";
    unsetenv("DISPLAY");
    auto unset = X11InputEvents::open();
    // The environment belongs to the whole process, so the variable is put back straight after the
    // call, if it was set.
    if (saved) setenv("DISPLAY", previous.c_str(), 1);
    EXPECT_FALSE(unset.events);
    EXPECT_EQ(unset.error, "cannot open the X display: DISPLAY is not set");

    auto absent = X11InputEvents::open(":32000");
    EXPECT_FALSE(absent.events);
    EXPECT_EQ(absent.error, "cannot open the X display \":32000\"");
}

TEST(X11InputEventsLostServer, ReportsOnceAndKeepsTheProcessAndTheLastDisplays) {
    Xvfb server;
    ASSERT_TRUE(server.running()) << server.failure();
    ASSERT_EQ(test::setMonitors(server.displayName(), test::sideBySideMonitors()), "");
    auto opened = X11InputEvents::open(server.displayName());
    ASSERT_TRUE(opened.events) << opened.error;
    X11InputEvents& events = *opened.events;
    const std::vector<Rect> before(events.activeDisplays().begin(), events.activeDisplays().end());

    testing::internal::CaptureStderr();
    server.stop();
    // Xlib's default on a lost connection is to end the process, so getting through the rounds at
    // all is part of the check. Repeating them also gives a second report the chance to appear.
    for (int i = 0; i < 3; ++i) {
        events.postMouse(MouseEventType::leftDown, {10, 10}, MouseButton::left);
        events.postScroll(120);
        EXPECT_EQ(events.cursorLocation(), std::nullopt);
    }
    const std::vector<Rect> after(events.activeDisplays().begin(), events.activeDisplays().end());
    const std::string report = testing::internal::GetCapturedStderr();

    EXPECT_EQ(after, before);
    EXPECT_EQ(events.mainDisplayBounds(), before.front());
    const std::string line = "velmora: input events: lost the connection to the X server " +
                             server.displayName() + "\n";
    EXPECT_EQ(report, line);
}

// Xlib keeps a lost display locked for the thread that found the loss. The program's end
// destroyed its input events on the main thread after the queue's thread had found the
// X server gone, and waited there for ever.
TEST(X11InputEventsLostServer, LossFoundOnTheQueueDoesNotHoldUpItsEndOnAnotherThread) {
    Xvfb server;
    ASSERT_TRUE(server.running()) << server.failure();
    auto opened = X11InputEvents::open(server.displayName());
    ASSERT_TRUE(opened.events) << opened.error;
    // Shared, so that the other thread can hold the last reference and thus run the destructor.
    std::shared_ptr<X11InputEvents> events = std::move(opened.events);
    // The thread that ends it exists before the queue's ends, so that it cannot be given
    // the same thread id (Xlib would take it for the one that found the loss).
    std::promise<void> go;
    // Owned jointly with the thread: if that is detached below, it may still set this after the
    // test has returned.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread ender([last = events, begin = go.get_future(), ended]() mutable {
        begin.wait();
        last.reset();
        ended->set_value();
    });
    {
        EventLoopQueue queue;
        // Stopped before the call is queued, so that the loss is found on the queue's thread and
        // not here.
        server.stop();
        onQueue(queue, [&] { EXPECT_EQ(events->cursorLocation(), std::nullopt); });
    }
    // Given up before the signal to go; the other way round, the last reference might be this one
    // and the destructor would run on this thread.
    events.reset();
    go.set_value();
    const bool returned = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the destructor hangs";
    // Left waiting if it hangs, so that the failure is reported rather than waited on.
    if (returned) {
        // A std::thread that is still joinable when destroyed ends the process, so it is either
        // joined or detached.
        ender.join();
    } else {
        ender.detach();
    }
}

}  // namespace
}  // namespace velmora::linux_platform
