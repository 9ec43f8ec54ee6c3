#include "platform/linux/qt/qt_screens.hpp"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

// Qt before Xlib: Xlib's macros break Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "support/qt_on_xvfb.hpp"
#include "support/xvfb.hpp"

namespace velmora::linux_platform {
namespace {

using test::serveUntil;

// LEFT 1440x900 at (0, 0), primary; RIGHT 1280x1024 at (1440, 0): the primary's bottom
// edge is y = 900 on the desktop, so RIGHT reaches 124 below window-system zero.
class QtScreensTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(test::setMonitors(test::qtDisplayName(), test::sideBySideMonitors()), "");
        ASSERT_TRUE(serveUntil([] { return QGuiApplication::screens().size() == 2; }));
    }
};

TEST_F(QtScreensTest, FramesAreInWindowSystemSpaceFromThePrimaryScreensBottomLeft) {
    QtScreens screens;
    const std::vector<ScreenInfo> all = screens.screens();
    ASSERT_EQ(all.size(), 2u);
    const std::optional<ScreenInfo> main = screens.mainScreen();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->frame, (Rect{0, 0, 1440, 900}));
    const ScreenInfo& right = all[0].id == main->id ? all[1] : all[0];
    EXPECT_EQ(right.frame, (Rect{1440, -124, 1280, 1024}));
    for (const ScreenInfo& screen : all) {
        EXPECT_EQ(screen.safeAreaTop, 0);
        EXPECT_FALSE(screen.auxiliaryTopLeftArea);
        EXPECT_FALSE(screen.auxiliaryTopRightArea);
        EXPECT_EQ(screens.screen(screen.id), screen);
    }
    EXPECT_EQ(screens.screen(0), std::nullopt);

    // There and back: the panel's frame at the top centre of the primary screen.
    const Rect panel{370, 640, 700, 260};
    EXPECT_EQ(desktopRect(panel), QRectF(370, 0, 700, 260));
    EXPECT_EQ(windowSystemRect(desktopRect(panel)), panel);
}

TEST_F(QtScreensTest, TheMouseIsReadInWindowSystemSpace) {
    QtMouseLocation mouse;
    struct Case {
        QPoint desktop;
        Point windowSystem;
    };
    for (const Case& c : {Case{{720, 0}, {720, 900}}, Case{{10, 899}, {10, 1}}, Case{{2000, 1000}, {2000, -100}}}) {
        QCursor::setPos(c.desktop);
        EXPECT_TRUE(serveUntil([&] { return mouse.mouseLocation() == c.windowSystem; }))
            << c.desktop.x() << "," << c.desktop.y() << " read as " << mouse.mouseLocation().x << ","
            << mouse.mouseLocation().y;
    }
}

TEST_F(QtScreensTest, AMoveReadInWithTheLocationIsStillTold) {
    Display* x = XOpenDisplay(test::qtDisplayName().c_str());
    ASSERT_NE(x, nullptr);
    QtMouseLocation mouse;
    bool moved = false;
    ASSERT_TRUE(mouse.notifyNextMotion([&] { moved = true; }));
    // A round trip first, so that the server watches the motion before the move.
    mouse.mouseLocation();
    XTestFakeMotionEvent(x, -1, 300, 200, 0);
    XSync(x, False);
    // The move's event comes in ahead of the location's reply.
    EXPECT_EQ(mouse.mouseLocation(), (Point{300, 700}));
    EXPECT_TRUE(serveUntil([&] { return moved; }));
    XCloseDisplay(x);
}

}  // namespace
}  // namespace velmora::linux_platform
