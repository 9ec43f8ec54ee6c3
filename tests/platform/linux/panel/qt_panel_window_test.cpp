/*
 * Opens the panel window on a real X server and checks it from a second connection, so what counts
 * is what the server holds and not what the panel says of itself. The content draws one fixed box,
 * and the window's shapes are expected to follow that box: the input shape while clicks are taken,
 * the bounding shape while no compositor runs. Changes reach the server only while the Qt loop is
 * served, so most checks poll inside serveUntil; the content and the panel call each other, draw
 * asking the panel for the next frame.
 */
#include "platform/linux/panel/qt_panel_window.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <QRect>

#include "support/qt_on_xvfb.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

namespace velmora::linux_platform {
namespace {

using test::serveFor;
using test::serveUntil;

constexpr int kScreenWidth = 2720;  // the Xvfb fixture's screen
constexpr int kScreenHeight = 1024;
// The panel at the top centre of the screen, in window-system space (y up).
constexpr Rect kFrame{kScreenWidth / 2.0 - 350, kScreenHeight - 260, 700, 260};
// X counts columns from the left, so this is 2720 / 2 - 350 = 1010. No such constant is needed for
// the top: kFrame's upper edge is 764 + 260 = 1024 with y up, which is row 0 in X.
constexpr int kPanelLeft = kScreenWidth / 2 - 350;
// The body the test content draws, in the panel's own space.
const QRect kBody(300, 0, 100, 40);

// Draws a black box as its body; counts draws and clicks. While `frames` is above 0,
// each draw asks for one more.
class BoxContent final : public PanelContent {
public:
    // Not owned. It must be set before frames goes above 0, because draw calls through it; the
    // fixture's SetUp does so.
    PanelWindow* window = nullptr;
    int draws = 0;
    int frames = 0;
    std::vector<Point> clicks;

    void draw(Canvas& canvas, Size) override {
        ++draws;
        Path box;
        box.moveTo({kBody.x() * 1.0, kBody.y() * 1.0});
        // QRect's right() and bottom() name the last pixel inside, 399 and 39, so the outline
        // needs one more, 400 and 40, to cover all 100 x 40 pixels.
        box.lineTo({kBody.right() + 1.0, kBody.y() * 1.0});
        box.lineTo({kBody.right() + 1.0, kBody.bottom() + 1.0});
        box.lineTo({kBody.x() * 1.0, kBody.bottom() + 1.0});
        box.close();
        canvas.fill(box, {0, 0, 0, 1});
        // Counts down before asking, so the draw that brings frames to 0 still asks for one more,
        // and that one asks for nothing.
        if (frames > 0) {
            --frames;
            window->setNeedsDisplay();
        }
    }
    void click(Point at, Size) override { clicks.push_back(at); }
};

// The test's own connection to the server, as another program would see the panel.
class XClient {
public:
    XClient() : display_(XOpenDisplay(test::qtDisplayName().c_str())) {}
    ~XClient() {
        if (display_) XCloseDisplay(display_);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }

    // The bounds of a window's shape; nothing when the shape is empty.
    std::optional<QRect> shape(Window window, int kind) const {
        XSync(display_, False);
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(display_, window, kind, &count, &ordering);
        QRect bounds;
        // Uniting with a null QRect gives the other rectangle, so the first piece starts the
        // bounds. A shape of several pieces is reported as the one rectangle around them.
        for (int i = 0; i < count; ++i) bounds |= QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        if (rects) XFree(rects);
        if (count == 0) return std::nullopt;
        return bounds;
    }

    // Tells whether a bounding shape was set at all. shape() cannot tell this, since for an
    // unshaped window the server answers with the window's whole rectangle.
    bool boundingShaped(Window window) const {
        Bool bounding = False, clip = False;
        int bx, by, cx, cy;
        unsigned bw, bh, cw, ch;
        XShapeQueryExtents(display_, window, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch);
        return bounding;
    }

    // XTEST events pass through the server like those of a real mouse, so the input shapes decide
    // which window gets the press.
    void click(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, 0);
        XTestFakeButtonEvent(display_, 1, True, 0);
        XTestFakeButtonEvent(display_, 1, False, 0);
        // False keeps the events already queued; True would throw away the presses that pressesOn
        // is to count.
        XSync(display_, False);
    }

    // A plain window over the whole screen that hears button presses.
    Window underWindow() {
        const Window window = XCreateSimpleWindow(display_, root(), 0, 0, kScreenWidth, kScreenHeight, 0, 0,
                                                  WhitePixel(display_, DefaultScreen(display_)));
        XSetWindowAttributes attributes{};
        // Set before the window is mapped, so that a window manager would neither place nor frame
        // it.
        attributes.override_redirect = True;
        XChangeWindowAttributes(display_, window, CWOverrideRedirect, &attributes);
        XSelectInput(display_, window, ButtonPressMask);
        XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }

    // Empties the connection's event queue, dropping events of other kinds or windows. Each call
    // therefore counts only the presses that came since the call before.
    int pressesOn(Window window) {
        int presses = 0;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            presses += event.type == ButtonPress && event.xbutton.window == window;
        }
        return presses;
    }

private:
    Display* display_;
};

class QtPanelWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no test hands Xlib a null display.
        ASSERT_NE(x.display(), nullptr);
        content.window = &panel;
    }

    // Sets the click mode before opening, then serves the loop until the server calls the window
    // viewable, since a window that is not viewable gets no clicks.
    void open(bool ignores = true) {
        panel.setIgnoresMouseEvents(ignores);
        panel.open(kFrame, content);
        XWindowAttributes attributes{};
        ASSERT_TRUE(serveUntil([&] {
            XGetWindowAttributes(x.display(), window(), &attributes);
            return attributes.map_state == IsViewable;
        }));
    }

    Window window() const { return panel.nativeWindow(); }

    XClient x;
    QtPanelWindow panel;
    BoxContent content;
};

TEST_F(QtPanelWindowTest, OpensAtTheTopCentreUnmanagedAndNeverTakesFocus) {
    open();
    EXPECT_EQ(content.draws, 1) << "drawn once before it shows";
    XWindowAttributes attributes{};
    XGetWindowAttributes(x.display(), window(), &attributes);
    Window child = 0;
    int left = 0, top = 0;
    // The attributes give a position relative to the parent window; translating the window's own
    // corner to the root gives its place on the screen whatever its parent is.
    XTranslateCoordinates(x.display(), window(), x.root(), 0, 0, &left, &top, &child);
    EXPECT_EQ(QRect(left, top, attributes.width, attributes.height), QRect(kPanelLeft, 0, 700, 260));
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(attributes.depth, 32) << "translucent: an alpha channel for a compositor to blend";

    XWMHints* hints = XGetWMHints(x.display(), window());
    ASSERT_NE(hints, nullptr);
    // The flag says that the input field was filled in; only then does a false input mean that the
    // window does not want the keyboard focus.
    EXPECT_TRUE(hints->flags & InputHint);
    EXPECT_FALSE(hints->input);
    XFree(hints);
}

TEST_F(QtPanelWindowTest, TakesInputOnlyOnTheBodyAndOnlyWhileAskedTo) {
    open();
    // An empty input shape lets clicks fall through everywhere, whereas a window with no input
    // shape set would take them on its whole area.
    EXPECT_EQ(x.shape(window(), ShapeInput), std::nullopt);

    panel.setIgnoresMouseEvents(false);
    EXPECT_FALSE(panel.ignoresMouseEvents());
    EXPECT_TRUE(serveUntil([&] { return x.shape(window(), ShapeInput) == kBody; }));

    panel.setIgnoresMouseEvents(true);
    EXPECT_TRUE(serveUntil([&] { return x.shape(window(), ShapeInput) == std::nullopt; }));
}

TEST_F(QtPanelWindowTest, WithoutACompositorOnlyTheBodyShowsAndWithOneTheWholeWindowIsBlended) {
    open();
    // Read without further waiting, so the cut to the body must be in place once the window is
    // viewable.
    EXPECT_EQ(x.shape(window(), ShapeBounding), kBody);

    // A compositing manager announces itself by owning the screen's selection.
    const Window manager = XCreateSimpleWindow(x.display(), x.root(), 0, 0, 1, 1, 0, 0, 0);
    // The S0 at the end names screen 0. A selection is owned by a window, which is why the manager
    // needs one, though it is never mapped.
    const Atom selection = XInternAtom(x.display(), "_NET_WM_CM_S0", False);
    XSetSelectionOwner(x.display(), selection, manager, CurrentTime);
    XSync(x.display(), False);
    // The panel looks again at its next frame a while later; frames keep coming here.
    EXPECT_TRUE(serveUntil([&] {
        panel.setNeedsDisplay();
        return !x.boundingShaped(window());
    }));

    // The server leaves a selection without an owner when its owner window is destroyed, so this
    // looks like a compositor that has quit.
    XDestroyWindow(x.display(), manager);
    XSync(x.display(), False);
    EXPECT_TRUE(serveUntil([&] {
        panel.setNeedsDisplay();
        return x.shape(window(), ShapeBounding) == kBody;
    }));
}

TEST_F(QtPanelWindowTest, ClicksPassThroughUntilItTakesThemThenReachTheContentOnTheBody) {
    // Covers the whole screen, so a click the panel lets through has a window to land on.
    const Window below = x.underWindow();
    open();
    // QRect::center() rounds down, to (349, 19) in the panel, which is (1359, 19) on the screen.
    // The content must be told the first of these, not the second.
    const int bodyX = kPanelLeft + kBody.center().x();
    const int bodyY = kBody.center().y();

    x.click(bodyX, bodyY);
    EXPECT_TRUE(serveUntil([&] { return x.pressesOn(below) == 1; }));
    EXPECT_TRUE(content.clicks.empty());

    panel.setIgnoresMouseEvents(false);
    // The click has to wait until the server has the new input shape; sent sooner, it could still
    // fall through.
    ASSERT_TRUE(serveUntil([&] { return x.shape(window(), ShapeInput) == kBody; }));
    x.click(bodyX, bodyY);
    ASSERT_TRUE(serveUntil([&] { return content.clicks.size() == 1; }));
    EXPECT_EQ(content.clicks[0], (Point{kBody.center().x() * 1.0, kBody.center().y() * 1.0}));
    EXPECT_EQ(x.pressesOn(below), 0);

    // Beside the body the panel is see-through for clicks even while it takes them.
    x.click(kPanelLeft + 50, 120);
    // The point (50, 120) lies within the 700 x 260 panel but outside the body's columns 300 to
    // 399 and rows 0 to 39.
    EXPECT_TRUE(serveUntil([&] { return x.pressesOn(below) == 1; }));
    EXPECT_EQ(content.clicks.size(), 1u);
    XDestroyWindow(x.display(), below);
}

TEST_F(QtPanelWindowTest, RepaintsWhileTheContentAsksAndRestsWhenItStops) {
    open();
    // Lets frames left over from opening finish, so that the count taken next is a steady base.
    serveFor(std::chrono::milliseconds(100));
    const int resting = content.draws;
    serveFor(std::chrono::milliseconds(200));
    EXPECT_EQ(content.draws, resting) << "nothing asked, nothing drawn";

    // Asked three times in one turn of the loop: one frame.
    panel.setNeedsDisplay();
    panel.setNeedsDisplay();
    panel.setNeedsDisplay();
    EXPECT_TRUE(serveUntil([&] { return content.draws == resting + 1; }));
    // The wait above ends at the first new frame; serving on would bring out a second or third
    // one.
    serveFor(std::chrono::milliseconds(100));
    EXPECT_EQ(content.draws, resting + 1);

    content.frames = 10;
    panel.setNeedsDisplay();
    EXPECT_TRUE(serveUntil([&] { return content.frames == 0; }));
    const int animated = content.draws;
    // frames reaches 0 during the tenth draw, so the count is then at least resting + 1 + 10. The
    // draw that the tenth asked for may still be due, hence the allowance of one below.
    EXPECT_GE(animated, resting + 11);
    serveFor(std::chrono::milliseconds(200));
    EXPECT_LE(content.draws, animated + 1) << "the last frame asked for stays the last";
}

}  // namespace
}  // namespace velmora::linux_platform
