/*
 * Drives X11InputEvents against an Xvfb server and checks the outcome through Observer, a plain
 * Xlib client with a connection of its own. A test posts events, then has the observer collect
 * what its window received up to a chosen last event, or asks it for the pointer. The fixture
 * keeps one server for the suite but sets the monitors and opens both clients anew for each test.
 * Observer speaks root coordinates, the events those of the main display, so expected values
 * differ by the primary's corner.
 */
#include "platform/linux/x11_input_events.hpp"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "support/xvfb.hpp"

namespace velmora::linux_platform {
namespace {

using test::MonitorLayout;
using test::pollUntil;
using test::Xvfb;

const std::vector<MonitorLayout> kPrimaryOnTheRight{
    {"LEFT", 0, 0, 1440, 900, false, true}, {"RIGHT", 1440, 0, 1280, 1024, true, false}};

// What a window of the test's own saw, in root coordinates.
struct Seen {
    int type;
    unsigned int button;  // presses and releases
    unsigned int state;   // modifier and button mask before the event
    int rootX;
    int rootY;
};

// A plain X client: reads the pointer and owns windows that record their input.
class Observer {
public:
    // XOpenDisplay gives null when it fails, and the methods below use the display unchecked, so
    // connected() has to be asked first, as SetUp does.
    explicit Observer(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {}
    ~Observer() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    bool connected() const { return display_ != nullptr; }

    Point pointer() {
        Window root = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int x = 0;
        int y = 0;
        unsigned int mask = 0;
        // Xlib writes to all of these addresses, so each needs a variable, though only the root
        // coordinates are used.
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &x,
                      &y, &mask);
        return {static_cast<double>(rootX), static_cast<double>(rootY)};
    }

    // An unmanaged window at root position (x, y) that reports buttons and motion.
    void openWindow(int x, int y, unsigned int width, unsigned int height) {
        const int screen = DefaultScreen(display_);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        const Window window = XCreateWindow(
            display_, RootWindow(display_, screen), x, y, width, height, 0, CopyFromParent,
            InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display_, window);
        // Waits until the server has handled the requests. Without it the window might not be
        // there yet when the events under test, sent over another connection, arrive. False keeps
        // events that are already queued.
        XSync(display_, False);
    }

    // Collects window input until `last` matches one event or the bounded wait ends.
    std::vector<Seen> collectUntil(bool (*last)(const Seen&)) {
        std::vector<Seen> seen;
        pollUntil([&] {
            // XNextEvent blocks on an empty queue, so it is called only while XPending reports
            // something; that call also reads what the socket holds.
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == ButtonPress || event.type == ButtonRelease) {
                    const XButtonEvent& b = event.xbutton;
                    seen.push_back({b.type, b.button, b.state, b.x_root, b.y_root});
                } else if (event.type == MotionNotify) {
                    const XMotionEvent& m = event.xmotion;
                    seen.push_back({m.type, 0, m.state, m.x_root, m.y_root});
                }
                // Returns at the first match and leaves later events in Xlib's queue for the next
                // call, unlike a read of everything. The check for empty covers a first event of a
                // type not recorded.
                if (!seen.empty() && last(seen.back())) return true;
            }
            // Sleeps on the connection for up to 10 ms, so the polling neither spins nor misses
            // its time limit.
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 10);
            return false;
        });
        return seen;
    }

private:
    Display* display_;
};

class X11InputEventsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<Xvfb>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(server_->running()) << server_->failure();
        useMonitors(test::sideBySideMonitors());
        // Closing the former test's connection destroyed its windows, so none of them is left to
        // take this test's input.
        observer_ = std::make_unique<Observer>(server_->displayName());
        ASSERT_TRUE(observer_->connected());
    }

    void useMonitors(const std::vector<MonitorLayout>& monitors) {
        ASSERT_EQ(test::setMonitors(server_->displayName(), monitors), "");
        // Opened only once the layout is set, so the events begin with it. A second call in a test
        // replaces those of SetUp.
        auto opened = X11InputEvents::open(server_->displayName());
        ASSERT_TRUE(opened.events) << opened.error;
        events_ = std::move(opened.events);
    }

    // Copies the list out, so that it can be kept while the events take in another layout.
    std::vector<Rect> displays() {
        auto span = events_->activeDisplays();
        return {span.begin(), span.end()};
    }

    static inline std::unique_ptr<Xvfb> server_;
    std::unique_ptr<X11InputEvents> events_;
    std::unique_ptr<Observer> observer_;
};

// Also true for wheel clicks, which X delivers as buttons 4 and 5.
bool isPress(const Seen& s) { return s.type == ButtonPress; }
bool isRelease(const Seen& s) { return s.type == ButtonRelease; }

TEST_F(X11InputEventsTest, ListsActiveMonitorsWithThePrimaryFirstAsTheMainDisplay) {
    EXPECT_EQ(displays(), (std::vector<Rect>{{0, 0, 1440, 900}, {1440, 0, 1280, 1024}}));
    EXPECT_EQ(events_->mainDisplayBounds(), (Rect{0, 0, 1440, 900}));
}

TEST_F(X11InputEventsTest, PrimaryAwayFromTheRootOriginShiftsTheWholeSpace) {
    useMonitors(kPrimaryOnTheRight);
    // RIGHT is the primary, so it comes first with its corner at the origin, and LEFT moves to 0 -
    // 1440 = -1440.
    EXPECT_EQ(displays(), (std::vector<Rect>{{0, 0, 1280, 1024}, {-1440, 0, 1440, 900}}));
    EXPECT_EQ(events_->mainDisplayBounds(), (Rect{0, 0, 1280, 1024}));

    events_->postMouse(MouseEventType::moved, {10, 20}, MouseButton::left);
    // Root x is 10 + 1440 = 1450. Polled, because the server may answer the observer before it has
    // handled the move from the other connection.
    EXPECT_TRUE(pollUntil([&] { return observer_->pointer() == Point{1450, 20}; }))
        << observer_->pointer().x << "," << observer_->pointer().y;
    EXPECT_EQ(events_->cursorLocation(), (Point{10, 20}));

    events_->postMouse(MouseEventType::moved, {-1000, 500}, MouseButton::left);
    EXPECT_EQ(events_->cursorLocation(), (Point{-1000, 500}));
    // -1000 + 1440 = 440. Read without polling, so it relies on the move being done once
    // cursorLocation has answered with the new point.
    EXPECT_EQ(observer_->pointer(), (Point{440, 500}));
}

TEST_F(X11InputEventsTest, FollowsMonitorChangesWithoutBeingReopened) {
    ASSERT_EQ(displays().size(), 2u);
    ASSERT_EQ(test::setMonitors(server_->displayName(), kPrimaryOnTheRight), "");
    // No loop serves the events here, so asking for the displays must itself take in the server's
    // report. That may come late, hence the repeated asking.
    EXPECT_TRUE(pollUntil([&] {
        return displays() == std::vector<Rect>{{0, 0, 1280, 1024}, {-1440, 0, 1440, 900}};
    }));
    EXPECT_EQ(events_->mainDisplayBounds(), (Rect{0, 0, 1280, 1024}));

    ASSERT_EQ(test::setMonitors(server_->displayName(), {{"ONLY", 0, 0, 2720, 1024, true, true}}),
              "");
    EXPECT_TRUE(pollUntil([&] { return displays() == std::vector<Rect>{{0, 0, 2720, 1024}}; }));
}

TEST_F(X11InputEventsTest, MoveLandsOnTheRoundedPointAndIsReadBack) {
    // One coordinate rounds down and one up; cutting off would give 450 for y instead of 451.
    events_->postMouse(MouseEventType::moved, {700.4, 450.6}, MouseButton::left);
    EXPECT_EQ(events_->cursorLocation(), (Point{700, 451}));
    EXPECT_TRUE(pollUntil([&] { return observer_->pointer() == Point{700, 451}; }));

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
        // The last argument stays left even for the right button, whose X number is 3, so the
        // event type must decide.
        events_->postMouse(c.down, {150, 160}, MouseButton::left);
        events_->postMouse(c.up, {150, 160}, MouseButton::left);
        std::vector<Seen> clicks;
        // Motion is dropped, as bringing the pointer to the point may show up before the press.
        for (const Seen& s : observer_->collectUntil(isRelease))
            if (s.type != MotionNotify) clicks.push_back(s);
        ASSERT_EQ(clicks.size(), 2u);
        EXPECT_EQ(clicks[0].type, ButtonPress);
        EXPECT_EQ(clicks[0].button, c.button);
        EXPECT_EQ(clicks[0].rootX, 150);
        EXPECT_EQ(clicks[0].rootY, 160);
        EXPECT_EQ(clicks[1].type, ButtonRelease);
        EXPECT_EQ(clicks[1].button, c.button);
    }
}

TEST_F(X11InputEventsTest, DragMovesWithButtonOneHeld) {
    observer_->openWindow(100, 100, 200, 200);
    events_->postMouse(MouseEventType::leftDown, {150, 150}, MouseButton::left);
    events_->postMouse(MouseEventType::leftDragged, {180, 170}, MouseButton::left);
    events_->postMouse(MouseEventType::leftUp, {180, 170}, MouseButton::left);
    const std::vector<Seen> seen = observer_->collectUntil(isRelease);

    ASSERT_FALSE(seen.empty());
    // Searches for the exact point, since the move to where the press happens may give an earlier
    // motion.
    const auto drag = std::find_if(seen.begin(), seen.end(), [](const Seen& s) {
        return s.type == MotionNotify && s.rootX == 180 && s.rootY == 170;
    });
    ASSERT_NE(drag, seen.end());
    // The state mask tells that button 1 was already down when the pointer moved, which makes it a
    // drag.
    EXPECT_NE(drag->state & Button1Mask, 0u);
    EXPECT_EQ(seen.back().type, ButtonRelease);
    EXPECT_EQ(seen.back().rootX, 180);
}

TEST_F(X11InputEventsTest, ScrollPixelsBecomeWheelClicksAndTheRestCarries) {
    static_assert(X11InputEvents::kPixelsPerWheelClick == 50, "the steps below assume 50");
    observer_->openWindow(100, 100, 200, 200);
    // A move after each step marks where that step's clicks end.
    auto wheelPressesOf = [&](std::int32_t pixels, double markX) {
        // The rest below one click stays in events_, so these calls depend on each other and on
        // their order.
        events_->postScroll(pixels);
        // The x differs in every step because a pointer that does not move gives no motion event,
        // and the collection would then run to the end of its wait.
        events_->postMouse(MouseEventType::moved, {markX, 200}, MouseButton::left);
        std::vector<unsigned int> buttons;
        for (const Seen& s : observer_->collectUntil([](const Seen& s) {
                 return s.type == MotionNotify && s.rootY == 200;
             }))
            if (isPress(s)) buttons.push_back(s.button);
        return buttons;
    };
    // Wheel clicks go to the window under the pointer, so it is brought there before the first
    // scroll.
    events_->postMouse(MouseEventType::moved, {150, 150}, MouseButton::left);

    // 250 / 50 is five clicks up, button 4, and leaves no rest for the next step.
    EXPECT_EQ(wheelPressesOf(250, 151), (std::vector<unsigned int>{4, 4, 4, 4, 4}));
    EXPECT_EQ(wheelPressesOf(-30, 152), (std::vector<unsigned int>{}));
    EXPECT_EQ(wheelPressesOf(-30, 153), (std::vector<unsigned int>{5}));  // -60: one, -10 left
    EXPECT_EQ(wheelPressesOf(35, 154), (std::vector<unsigned int>{}));    // 25
    EXPECT_EQ(wheelPressesOf(25, 155), (std::vector<unsigned int>{4}));   // 50: one, none left
}

TEST(X11InputEventsOpen, SaysWhyWhenNoDisplayCanBeOpened) {
    const char* saved = std::getenv("DISPLAY");
    // Copied before unsetenv, as the text getenv points to may not outlive the change.
    const std::string previous = saved ? saved : "";
    unsetenv("DISPLAY");
    auto unset = X11InputEvents::open();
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
    // A copy, so that the comparison at the end is not between two views of the same list.
    const std::vector<Rect> before(events.activeDisplays().begin(), events.activeDisplays().end());

    testing::internal::CaptureStderr();
    server.stop();
    // The connection is already gone in each round. Xlib would by default end the process at such
    // a loss, so the calls must return, with no cursor location, and leave the report at one line.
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
    // Compares all of stderr, so a second report or any other output fails too.
    EXPECT_EQ(report, line);
}

}  // namespace
}  // namespace velmora::linux_platform
