#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPoint>

#include "platform/linux/x11/x11_error_guard.hpp"

class QSocketNotifier;
struct _XDisplay;

namespace velmora::linux_platform {

// Where the pointer is and when it next moves anywhere on the X server, from XInput 2 raw
// motion on the root window, selected only while someone waits for it. Its own X
// connection, read on the main thread through Qt's event loop, so that asking costs one
// round trip on this thread and no hand-over to Qt's X thread.
class X11MotionWatch {
public:
    // Nothing when there is no X server at DISPLAY or it has no XInput 2.
    static std::unique_ptr<X11MotionWatch> open();
    ~X11MotionWatch();
    X11MotionWatch(const X11MotionWatch&) = delete;
    X11MotionWatch& operator=(const X11MotionWatch&) = delete;

    void notifyNext(std::function<void()> moved);
    // The pointer on the default screen's root window, in X pixels; nothing once the
    // connection is lost.
    std::optional<QPoint> pointer();

private:
    X11MotionWatch(_XDisplay* display, int opcode);
    void select(bool rawMotion);
    void drain();

    _XDisplay* display_;
    X11ErrorGuard guard_;
    int opcode_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> moved_;
};

}  // namespace velmora::linux_platform
