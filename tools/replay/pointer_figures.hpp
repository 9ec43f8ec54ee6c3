#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/geometry.hpp"

namespace velmora::replay {

struct TimedPoint {
    double time;  // s
    Point point;
};

// What a setting changes, on one axis: how much the pointer wanders while the aim rests,
// and how far it trails the aim while the aim moves. Absent where the session has no
// such stretch.
struct AxisFigures {
    std::optional<double> jitter;  // points: standard deviation about each resting stretch's mean
    std::optional<double> lag;     // s: the delay that best lays the aim onto the pointer
};

struct PointerFigures {
    AxisFigures x;
    AxisFigures y;
};

// `aim`: the projected samples, `pointer`: the posted points, each in time order. The
// session is cut into stretches of 0.3 s of samples; in one, an axis rests when its
// aim's second half averages within 2 points of its first half, and moves when they are
// more than 6 points apart. The pointer holds each posted value until the next.
PointerFigures measurePointer(std::span<const TimedPoint> aim, std::span<const TimedPoint> pointer);

// "jitter at rest 0.42 points, lag in moves 38 ms", with "none" where a figure is absent.
std::string describe(const AxisFigures& figures);

}  // namespace velmora::replay
