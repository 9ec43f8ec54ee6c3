// The mouse on screens Qt scales by 2: X's pixels become Qt's as QCursor::pos has them.

#include <cstdlib>

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

// Qt before Xlib: Xlib's macros break Qt's headers.
#include <X11/Xlib.h>

#include "platform/linux/qt/qt_screens.hpp"
#include "support/qt_on_xvfb.hpp"
#include "support/xvfb.hpp"

namespace velmora::linux_platform {
namespace {

using test::serveUntil;

// Before the application object, which reads it once.
[[maybe_unused]] const int scaled = setenv("QT_SCALE_FACTOR", "2", 1);

TEST(QtScaledMouse, ReadsAsQtDoesOnEitherScreenAndAtTheirEdges) {
    ASSERT_EQ(test::setMonitors(test::qtDisplayName(), test::sideBySideMonitors()), "");
    ASSERT_TRUE(serveUntil([] { return QGuiApplication::screens().size() == 2; }));
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2);
    Display* x = XOpenDisplay(test::qtDisplayName().c_str());
    ASSERT_NE(x, nullptr);
    QtMouseLocation mouse;
    struct Case {
        int x, y;  // X pixels
    };
    for (const Case c : {Case{0, 0}, Case{101, 333}, Case{1439, 899}, Case{1440, 0}, Case{1441, 950},
                         Case{2001, 1001}, Case{2719, 1023}}) {
        XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, c.x, c.y);
        XSync(x, False);
        const Point qt = windowSystemPoint(QPointF(QCursor::pos()));
        EXPECT_EQ(mouse.mouseLocation(), qt) << c.x << "," << c.y << " read as " << mouse.mouseLocation().x
                                              << "," << mouse.mouseLocation().y << ", Qt " << qt.x << ","
                                              << qt.y;
    }
    XCloseDisplay(x);
}

}  // namespace
}  // namespace velmora::linux_platform
