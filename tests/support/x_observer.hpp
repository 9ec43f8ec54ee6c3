#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace velmora::test {

// A point of the X root window, in pixels.
struct ScreenPoint {
    double x = 0;
    double y = 0;
};

// CLOCK_MONOTONIC now, in nanoseconds: the clock of SeenEvent::receivedAt.
std::uint64_t monotonicNanoseconds();

// What one X client sees: pointer motion over the root window, and the button and
// motion events of windows it makes. Use from one thread.
struct SeenEvent {
    enum class Kind { press, release, motion };
    Kind kind = Kind::motion;
    unsigned long window = 0;
    unsigned int button = 0;  // X's numbering (1 left, 3 right), for presses and releases
    bool leftHeld = false;    // button 1 was down when it happened
    ScreenPoint at;           // root coordinates
    std::uint64_t receivedAt = 0;  // CLOCK_MONOTONIC ns when this client read it
};

class XObserver {
public:
    explicit XObserver(const std::string& displayName);
    ~XObserver();
    XObserver(const XObserver&) = delete;
    XObserver& operator=(const XObserver&) = delete;

    ScreenPoint pointer();
    // Whether the server holds button 1 down now.
    bool leftButtonDown();

    // Maps a borderless window that takes button presses over this rectangle and waits
    // until it is shown. Returns its id.
    unsigned long openWindow(int x, int y, int width, int height);

    // Reads the events that have arrived, without waiting, and adds them to seen().
    void takeEvents();
    // Waits up to `timeout` seconds for events to arrive; then takes them.
    void waitForEvents(double timeout);
    const std::vector<SeenEvent>& seen() const { return seen_; }
    void forget() { seen_.clear(); }

    int connectionNumber() const;

private:
    _XDisplay* display_;
    std::vector<SeenEvent> seen_;
};

}  // namespace velmora::test
