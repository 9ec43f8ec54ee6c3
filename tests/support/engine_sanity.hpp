#pragma once

#include <cmath>
#include <span>
#include <string>

#include "platform/geometry.hpp"
#include "platform/sim/sim_input_events.hpp"
#include "pointer/pointer_engine.hpp"

namespace velmora::test {

// What bad input must never do to the engine: leave a number that is not finite in its
// state, or post an event outside every display. Empty when all is well, else what is
// wrong. Shared by the fuzz targets and the property test.
inline bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

inline bool onSomeDisplay(Point p, std::span<const Rect> displays) {
    for (const Rect& d : displays)
        if (p.x >= d.minX() && p.x <= d.maxX() && p.y >= d.minY() && p.y <= d.maxY()) return true;
    return false;
}

inline bool finite(const OneEuroFilter& f) {
    return (!f.value || std::isfinite(*f.value)) && std::isfinite(f.velocity);
}

inline std::string engineFault(const PointerEngine& engine) {
    if (engine.target() && !finite(*engine.target())) return "target is not finite";
    if (!finite(engine.shown())) return "shown is not finite";
    if (!finite(engine.filterX()) || !finite(engine.filterY())) return "a filter is not finite";
    for (std::size_t i = 0; i < engine.history().size(); ++i)
        if (!finite(engine.history()[i].point) || !std::isfinite(engine.history()[i].time))
            return "a history point is not finite";
    return {};
}

// `displays` are the ones active when the events were posted.
inline std::string postedFault(const sim::SimInputEvents& input, std::span<const Rect> displays) {
    for (const auto& e : input.mouseEvents()) {
        if (!finite(e.at)) return "a posted point is not finite";
        if (!onSomeDisplay(e.at, displays))
            return "a posted point (" + std::to_string(e.at.x) + ", " + std::to_string(e.at.y) +
                   ") is on no display";
    }
    return {};
}

}  // namespace velmora::test
