#include "platform/linux/qt/qt_screens.hpp"

#include <algorithm>
#include <cmath>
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

ScreenId idOf(const QScreen* screen) { return reinterpret_cast<std::uintptr_t>(screen); }

// Where `screen` lies in the X server's pixels: Qt keeps its top left corner and divides
// its size by the scale.
QRectF nativeGeometry(const QScreen* screen) {
    const QRect g = screen->geometry();
    return {QPointF(g.topLeft()), QSizeF(g.size()) * screen->devicePixelRatio()};
}

// As QCursor::pos turns the X server's pixels into Qt's: by the scale of the screen under
// the pointer, the primary one when none is, about that screen's top left corner.
QPointF fromNativePixels(const QPointF& native) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return native;
    const QScreen* under = primary;
    // Half-open, as X's pixels are: a screen's right and lower edges belong to the next.
    const auto holds = [&native](const QScreen* screen) {
        const QRectF n = nativeGeometry(screen);
        return native.x() >= n.left() && native.x() < n.right() && native.y() >= n.top() && native.y() < n.bottom();
    };
    if (!holds(primary)) {
        for (const QScreen* sibling : primary->virtualSiblings()) {
            if (holds(sibling)) {
                under = sibling;
                break;
            }
        }
    }
    const QPointF origin = under->geometry().topLeft();
    return (native - origin) / under->devicePixelRatio() + origin;
}

// The top of the part of `screen` that the desktop's bars leave free: from the work area
// that covers most of the screen, else from Qt's.
int topBelowDesktopPanels(const QScreen* screen, const std::vector<QRect>& workAreas) {
    const QRect g = screen->geometry();
    const qreal scale = screen->devicePixelRatio();
    const QRect native = nativeGeometry(screen).toAlignedRect();
    int top = screen->availableGeometry().top();
    qint64 most = 0;
    for (const QRect& area : workAreas) {
        const QRect inside = area.intersected(native);
        const qint64 covered = qint64(inside.width()) * inside.height();
        if (inside.isEmpty() || covered <= most) continue;
        most = covered;
        top = std::max(top, g.top() + static_cast<int>(std::lround((inside.top() - native.top()) / scale)));
    }
    return top;
}

ScreenInfo info(const QScreen* screen, QtScreens::Top top, const std::vector<QRect>& workAreas) {
    QRect frame = screen->geometry();
    if (top == QtScreens::Top::belowDesktopPanels) frame.setTop(topBelowDesktopPanels(screen, workAreas));
    return {idOf(screen), windowSystemRect(QRectF(frame)), 0, std::nullopt, std::nullopt};
}

}  // namespace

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

Point windowSystemPointOfNative(Point native) { return windowSystemPoint(fromNativePixels({native.x, native.y})); }

std::vector<ScreenInfo> QtScreens::screens() const {
    std::vector<ScreenInfo> all;
    const auto areas = workAreas();
    for (const QScreen* screen : QGuiApplication::screens()) all.push_back(info(screen, top_, areas));
    return all;
}

std::vector<QRect> QtScreens::workAreas() const {
    return top_ == Top::belowDesktopPanels ? workAreas_.read() : std::vector<QRect>{};
}

std::optional<ScreenInfo> QtScreens::mainScreen() const {
    if (const QScreen* primary = QGuiApplication::primaryScreen()) return info(primary, top_, workAreas());
    return std::nullopt;
}

std::optional<ScreenInfo> QtScreens::screen(ScreenId id) const {
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (idOf(screen) == id) return info(screen, top_, workAreas());
    }
    return std::nullopt;
}

QtMouseLocation::QtMouseLocation() = default;

QtMouseLocation::~QtMouseLocation() = default;

Point QtMouseLocation::mouseLocation() const {
    const std::optional<QPoint> native = motion() ? motion_->pointer() : std::nullopt;
    // Whole points, as QCursor::pos gives them.
    return windowSystemPoint(QPointF(native ? fromNativePixels(QPointF(*native)).toPoint() : QCursor::pos()));
}

bool QtMouseLocation::notifyNextMotion(std::function<void()> moved) {
    if (!motion()) return false;
    motion_->notifyNext(std::move(moved));
    return true;
}

X11MotionWatch* QtMouseLocation::motion() const {
    // Opened on first use: the application object must exist by then.
    if (!std::exchange(motionTried_, true) && QGuiApplication::platformName() == "xcb") motion_ = X11MotionWatch::open();
    return motion_.get();
}

}  // namespace velmora::linux_platform
