/*
 * Reports one pointer move at a time. notifyNext stores a callback and selects raw motion, the
 * socket notifier calls drain when the connection has data, and drain deselects the motion before
 * it runs the callback. pointer shares the connection, so its round trip may queue events that
 * drain must still collect. Both ask guard_ whether the connection is lost.
 */
#include "platform/linux/qt/x11_motion_watch.hpp"

#include <array>
#include <utility>

// Qt before Xlib: Xlib's macros (Bool, Status, CursorShape) break Qt's headers.
#include <QMetaObject>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace velmora::linux_platform {

std::unique_ptr<X11MotionWatch> X11MotionWatch::open() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 0;
    // major and minor go in as the version wanted, 2.0, and come back as the server's. The opcode
    // is kept because drain needs it to tell XInput's generic events from those of other
    // extensions.
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<X11MotionWatch>(new X11MotionWatch(display, opcode));
}

X11MotionWatch::X11MotionWatch(Display* display, int opcode)
    : display_(display),
      guard_(display, "X11 pointer"),
      opcode_(opcode),
      notifier_(std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read)) {
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
}

X11MotionWatch::~X11MotionWatch() {
    // The notifier watches the display's descriptor, so it goes before the display is closed.
    // Drains queued with it as their context are dropped with it.
    notifier_.reset();
    closeDisplay(display_, guard_);
}

std::optional<QPoint> X11MotionWatch::pointer() {
    Window root = None;
    Window child = None;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int buttons = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &windowX, &windowY,
                  &buttons);
    if (guard_.lost()) return std::nullopt;
    // Events read while waiting for the reply no longer make the socket readable.
    if (XEventsQueued(display_, QueuedAlready) > 0)
        QMetaObject::invokeMethod(notifier_.get(), [this] { drain(); }, Qt::QueuedConnection);
    return QPoint(rootX, rootY);
}

// Holds one callback: a second call before any move replaces the first.
void X11MotionWatch::notifyNext(std::function<void()> moved) {
    moved_ = std::move(moved);
    select(true);
}

void X11MotionWatch::select(bool rawMotion) {
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    if (rawMotion) XISetMask(bits.data(), XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    // With an empty mask the request deselects. It is flushed here, as it could otherwise sit in
    // Xlib's buffer while the thread waits in Qt's event loop.
    XFlush(display_);
}

void X11MotionWatch::drain() {
    // A dead connection stays readable: listening on would spin.
    if (guard_.lost()) {
        notifier_->setEnabled(false);
        return;
    }
    bool moved = false;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type == GenericEvent && cookie.extension == opcode_ && XGetEventData(display_, &cookie)) {
            moved = moved || cookie.evtype == XI_RawMotion;
            XFreeEventData(display_, &cookie);
        }
    }
    if (!moved || !moved_) return;
    // One move is all a waiting check needs: the rest of the motion is left unread.
    select(false);
    // Emptied before the call, so the callback may call notifyNext for the following move and its
    // new callback stays.
    std::exchange(moved_, nullptr)();
}

}  // namespace velmora::linux_platform
