#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/x_observer.hpp"  // ScreenPoint, monotonicNanoseconds

struct wl_display;

namespace velmora::test {

// What one Wayland client sees of the pointer over the surfaces it maps: one overlay
// surface (layer-shell; a fullscreen window where there is none) covering each output,
// so that every pointer event lands on one of them. Positions are in the layout's logical coordinates. Use from one thread.
struct WaylandSeen {
    enum class Kind { motion, press, release, wheel };
    Kind kind = Kind::motion;
    std::uint32_t button = 0;      // Linux codes (BTN_LEFT 272, BTN_RIGHT 273)
    bool leftHeld = false;         // BTN_LEFT was down when it happened
    ScreenPoint at;                // layout coordinates, where the pointer was
    double axis = 0;               // wheel: wl_pointer.axis value, positive down
    std::int32_t steps = 0;        // wheel: discrete steps, positive down; 0 when none came
    std::uint64_t receivedAt = 0;  // CLOCK_MONOTONIC ns when this client read it
};

// How the observer's surfaces look: opaque XRGB, and on the overlay layer above
// everything or on the bottom layer, below the overlays of others (a panel, say).
struct WaylandBackdrop {
    std::uint32_t xrgb = 0;
    bool belowOverlays = false;
};

class WaylandObserver {
public:
    // Connects to the compositor at `display` (a socket path or name) and maps a surface
    // over every output. Throws when it cannot.
    explicit WaylandObserver(const std::string& display, WaylandBackdrop backdrop = {});
    ~WaylandObserver();
    WaylandObserver(const WaylandObserver&) = delete;
    WaylandObserver& operator=(const WaylandObserver&) = delete;

    // The outputs' logical rectangles in the layout, as {x, y} top left and size.
    struct Output {
        ScreenPoint position;
        double width = 0;
        double height = 0;
    };
    const std::vector<Output>& outputs() const;

    // Whether the seat has a pointer yet (a headless seat has none until some device exists).
    bool hasPointer() const;
    // Where the pointer was last seen over our surfaces.
    ScreenPoint pointer() const;

    // Reads what has arrived, waiting up to `timeout` seconds for the first of it.
    void waitForEvents(double timeout);
    const std::vector<WaylandSeen>& seen() const;
    void forget();

    struct State;  // public for the protocol's event handlers

private:
    std::unique_ptr<State> state_;
};

}  // namespace velmora::test
