#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;
struct _XDisplay;

namespace velmora::linux_platform {

// Tells once when the pointer next moves anywhere on the X server, from XInput 2 raw
// motion on the root window, selected only while someone waits for it. Its own X
// connection, read on the main thread through Qt's event loop.
class X11MotionWatch {
public:
    // Nothing when there is no X server at DISPLAY or it has no XInput 2.
    static std::unique_ptr<X11MotionWatch> open();
    ~X11MotionWatch();
    X11MotionWatch(const X11MotionWatch&) = delete;
    X11MotionWatch& operator=(const X11MotionWatch&) = delete;

    void notifyNext(std::function<void()> moved);

private:
    X11MotionWatch(_XDisplay* display, int opcode);
    void select(bool rawMotion);
    void drain();

    _XDisplay* display_;
    int opcode_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> moved_;
};

}  // namespace velmora::linux_platform
