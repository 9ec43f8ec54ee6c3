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

ScreenId idOf(const QScreen* screen) { return reinterpret_cast<std::uintptr_t>(screen); }

ScreenInfo info(const QScreen* screen) {
    return {idOf(screen), windowSystemRect(QRectF(screen->geometry())), 0, std::nullopt, std::nullopt};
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

Point QtMouseLocation::mouseLocation() const { return windowSystemPoint(QPointF(QCursor::pos())); }

bool QtMouseLocation::notifyNextMotion(std::function<void()> moved) {
    // Opened on first use: the application object must exist by then.
    if (!std::exchange(motionTried_, true) && QGuiApplication::platformName() == "xcb") motion_ = X11MotionWatch::open();
    if (!motion_) return false;
    motion_->notifyNext(std::move(moved));
    return true;
}

}  // namespace velmora::linux_platform
