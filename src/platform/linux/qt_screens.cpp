/*
 * Converts between Qt's desktop coordinates, where y grows downward, and window-system
 * coordinates, which start at the primary screen's bottom left corner with y growing upward.
 * Screens and the pointer go through the same origin, so their positions can be compared. The
 * origin is read anew on each call and so follows a change of primary screen. The pointer comes
 * from the X11 motion watch when that has a position, else from QCursor.
 */
#include "platform/linux/qt_screens.hpp"

#include <cstdint>
#include <utility>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace velmora::linux_platform {

namespace {

// The primary screen's left and bottom edges on the desktop.
QPointF origin() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return {};
    const QRect g = primary->geometry();
    return {static_cast<double>(g.x()), static_cast<double>(g.y() + g.height())};
}

// The id is the object's address, so it means something only while that QScreen lives; screen()
// compares it with the current list and never dereferences it.
ScreenId idOf(const QScreen* screen) { return reinterpret_cast<std::uintptr_t>(screen); }

// As QCursor::pos turns the X server's pixels into Qt's: by the scale of the screen under
// the pointer, the primary one when none is, about that screen's top left corner.
QPoint fromNativePixels(const QPoint& native) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return native;
    const QScreen* under = primary;
    // Only the size is scaled, as the top left corner is the same in both systems: a screen of
    // 1920x1080 with ratio 2 covers 3840x2160 native pixels.
    const auto nativeGeometry = [](const QScreen* screen) {
        const QRect g = screen->geometry();
        return QRect(g.topLeft(), g.size() * screen->devicePixelRatio());
    };
    if (!nativeGeometry(primary).contains(native)) {
        for (const QScreen* sibling : primary->virtualSiblings()) {
            if (nativeGeometry(sibling).contains(native)) {
                under = sibling;
                break;
            }
        }
    }
    const QPoint origin = under->geometry().topLeft();
    // With a screen at (3840, 0) and ratio 2, native (4040, 100) is (200, 100) from the corner,
    // halved to (100, 50), giving (3940, 50).
    return (native - origin) * (1 / under->devicePixelRatio()) + origin;
}

ScreenInfo info(const QScreen* screen) {
    return {idOf(screen), windowSystemRect(QRectF(screen->geometry())), 0, std::nullopt, std::nullopt};
}

}  // namespace

// The result's y is the bottom edge: on a primary screen 1080 high at (0, 0), a rectangle at y 100
// with height 200 ends at 300, giving 780.
Rect windowSystemRect(const QRectF& desktop) {
    const QPointF o = origin();
    return {desktop.x() - o.x(), o.y() - (desktop.y() + desktop.height()), desktop.width(),
            desktop.height()};
}

QRectF desktopRect(const Rect& windowSystem) {
    const QPointF o = origin();
    return {windowSystem.x + o.x(), o.y() - windowSystem.maxY(), windowSystem.width, windowSystem.height};
}

Point windowSystemPoint(const QPointF& desktop) {
    const QPointF o = origin();
    return {desktop.x() - o.x(), o.y() - desktop.y()};
}

std::vector<ScreenInfo> QtScreens::screens() const {
    std::vector<ScreenInfo> all;
    for (const QScreen* screen : QGuiApplication::screens()) all.push_back(info(screen));
    return all;
}

std::optional<ScreenInfo> QtScreens::mainScreen() const {
    if (const QScreen* primary = QGuiApplication::primaryScreen()) return info(primary);
    return std::nullopt;
}

std::optional<ScreenInfo> QtScreens::screen(ScreenId id) const {
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (idOf(screen) == id) return info(screen);
    }
    return std::nullopt;
}

QtMouseLocation::QtMouseLocation() = default;

QtMouseLocation::~QtMouseLocation() = default;

Point QtMouseLocation::mouseLocation() const {
    const std::optional<QPoint> native = motion() ? motion_->pointer() : std::nullopt;
    return windowSystemPoint(QPointF(native ? fromNativePixels(*native) : QCursor::pos()));
}

bool QtMouseLocation::notifyNextMotion(std::function<void()> moved) {
    // Without a watch the handler is dropped uncalled, and false tells the caller so.
    if (!motion()) return false;
    motion_->notifyNext(std::move(moved));
    return true;
}

// The flag is set before the attempt, so a failed open is not repeated on each call.
X11MotionWatch* QtMouseLocation::motion() const {
    // Opened on first use: the application object must exist by then.
    if (!std::exchange(motionTried_, true) && QGuiApplication::platformName() == "xcb") motion_ = X11MotionWatch::open();
    return motion_.get();
}

}  // namespace velmora::linux_platform
