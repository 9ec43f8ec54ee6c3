// The real notch panel on Qt and X11, end to end: the core's controller and view on the
// Qt platform, looked at as a person would see the screen. Without a compositing
// manager (the Xvfb here has none) a translucent window that was not cut to its body
// would blacken the whole 700 x 260 panel; every screenshot checks that only the body
// shows. The screenshots are kept as PNG files in screenshots/ beside the test program
// (or in $VELMORA_SCREENSHOT_DIR).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "notch/notch_controller.hpp"
#include "platform/linux/base/monotonic_clock.hpp"
#include "platform/linux/qt/qt_main_queue.hpp"
#include "platform/linux/panel/qt_panel_window.hpp"
#include "platform/linux/qt/qt_repeating_timer.hpp"
#include "platform/linux/qt/qt_screens.hpp"
#include "platform/sim/sim_defaults_store.hpp"
#include "support/qt_on_xvfb.hpp"
#include "state/live.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace velmora::linux_platform {
namespace {

using test::serveUntil;

constexpr int kScreenWidth = 2720;  // the Xvfb fixture's single screen
constexpr int kCentre = kScreenWidth / 2;
const QRect kPanel(kCentre - 350, 0, 700, 260);
const QRgb kDesktop = qRgb(0x5b, 0x7f, 0xb5);

std::filesystem::path screenshotFolder() {
    const char* chosen = std::getenv("VELMORA_SCREENSHOT_DIR");
    const std::filesystem::path folder =
        chosen ? chosen : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

// The panel's part of the screen as the X server shows it.
QImage panelArea() {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, kPanel.x(), kPanel.y(), kPanel.width(), kPanel.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Where the screen shows anything but the desktop, in the panel's own space.
QRect drawn(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kDesktop) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

int count(const QImage& image, const std::function<bool(const QColor&)>& wanted) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += wanted(QColor(image.pixel(x, y)));
    return n;
}

bool black(const QColor& c) { return c.rgb() == qRgb(0, 0, 0); }
bool mapGrey(const QColor& c) { return c.rgb() == qRgb(43, 43, 43); }  // sRGB 0.17
bool bright(const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }
bool orange(const QColor& c) { return c.red() > 200 && c.green() > 100 && c.green() < 180 && c.blue() < 60; }

// The body of this size at the top centre of the panel, top edge on the screen's. Its
// flares meet the top edge tangentially, so the top row shows a little less than the
// full width; below them the sides are inset by the flare.
bool isBody(const QRect& shown, Size body) {
    const int width = static_cast<int>(body.width), height = static_cast<int>(body.height);
    const int flare = static_cast<int>(NotchView::kFlare);
    return shown.top() == 0 && shown.bottom() == height - 1 && shown.width() <= width &&
           shown.width() >= width - 2 * flare && std::abs(shown.left() + shown.right() + 1 - 700) <= 1;
}

class QtNotchPanelTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(x, nullptr);
        // A desktop colour, so that anything the panel shows stands out from it.
        XSetWindowBackground(x, DefaultRootWindow(x), 0x5b7fb5);
        XClearWindow(x, DefaultRootWindow(x));
        movePointer(kCentre, 600);
        controller = std::make_unique<NotchController>(
            live, NotchPlatform{screens, mouse, hoverTimer, panel, clock, mainQueue});
    }
    void TearDown() override {
        controller.reset();
        XCloseDisplay(x);
    }

    void movePointer(int px, int py) {
        XTestFakeMotionEvent(x, -1, px, py, 0);
        XSync(x, False);
    }
    void click(int px, int py) {
        movePointer(px, py);
        XTestFakeButtonEvent(x, 1, True, 0);
        XTestFakeButtonEvent(x, 1, False, 0);
        XSync(x, False);
    }

    // Waits until the screen shows the body of the controller's mode at rest, then
    // checks it and keeps the screenshot under this name.
    QImage settle(const std::string& name) {
        QImage image;
        const Size body = controller->body();
        EXPECT_TRUE(serveUntil([&] { return isBody(drawn(image = panelArea()), body); }))
            << name << ": shows " << drawn(image).x() << "," << drawn(image).y() << " "
            << drawn(image).width() << "x" << drawn(image).height() << ", body " << body.width << "x"
            << body.height;
        image.save(QString::fromStdString((screenshotFolder() / (name + ".png")).string()));
        return image;
    }

    Display* x = XOpenDisplay(test::qtDisplayName().c_str());
    QtMainQueue mainQueue;
    MonotonicClock clock;
    sim::SimRecorder recorder{clock};
    sim::SimDefaultsStore defaults{recorder};
    Live live{mainQueue, defaults};
    QtScreens screens;
    QtMouseLocation mouse;
    QtRepeatingTimer hoverTimer;
    QtPanelWindow panel;
    std::unique_ptr<NotchController> controller;
};

TEST_F(QtNotchPanelTest, CollapsedToastAndExpandedBodiesShowAndNothingElse) {
    const QImage collapsed = settle("notch-collapsed");
    EXPECT_EQ(controller->body(), (Size{68, 24}));
    EXPECT_GT(count(collapsed, black), 68 * 24 / 2);

    live.phase = Phase::idle;
    live.toast = Toast::lost;
    ASSERT_TRUE(serveUntil([&] { return controller->mode() == NotchMode::toast; }));
    const QImage toast = settle("notch-toast");
    EXPECT_EQ(controller->body(), (Size{170, 66}));
    EXPECT_GT(count(toast, bright), 60) << "the white text of Disconnected";
    EXPECT_GT(count(toast, orange), 20) << "the orange symbol and status dot";

    live.toast = std::nullopt;
    live.phase = Phase::live;
    live.watch = WatchInfo{"Watch6,18", "10.1", 87, false, "Desk"};
    live.pointer = Point{0.3, 0.4};
    live.aimLeft = -7.5;
    live.aimUp = 3.2;
    live.rate = 60;
    live.pinned = true;
    ASSERT_TRUE(serveUntil([&] { return controller->mode() == NotchMode::expanded; }));
    const QImage expanded = settle("notch-expanded");
    EXPECT_EQ(controller->body(), (Size{430, 188}));
    EXPECT_GT(count(expanded, mapGrey), 156 * 98 * 3 / 4) << "the screen map";
    EXPECT_GT(count(expanded, bright), 300) << "the card's texts and the cursor";
}

TEST_F(QtNotchPanelTest, HoveringOpensThePanelWhosePinKeepsItOpenAfterThePointerLeaves) {
    settle("notch-before-hover");
    EXPECT_TRUE(panel.ignoresMouseEvents());

    movePointer(kCentre, 5);
    ASSERT_TRUE(serveUntil([&] { return live.hovered.get() && !panel.ignoresMouseEvents(); }));
    settle("notch-hovered");

    const std::optional<Rect> pin = controller->view().pinButtonFrame(NotchController::kPanelSize);
    ASSERT_TRUE(pin);
    click(kPanel.x() + static_cast<int>(pin->centre().x), static_cast<int>(pin->centre().y));
    ASSERT_TRUE(serveUntil([&] { return live.pinned.get(); }));
    EXPECT_EQ(defaults.values().at(Live::kPinnedKey), sim::SimDefaultsStore::Value(true)) << "the pin is stored";

    movePointer(kCentre, 600);
    ASSERT_TRUE(serveUntil([&] { return !live.hovered.get() && panel.ignoresMouseEvents(); }));
    const QImage pinned = settle("notch-pinned");
    EXPECT_EQ(controller->mode(), NotchMode::expanded);
    EXPECT_GT(count(pinned, mapGrey), 156 * 98 * 3 / 4);
}

}  // namespace
}  // namespace velmora::linux_platform
