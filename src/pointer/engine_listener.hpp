#pragma once

#include <cstdint>

#include "platform/geometry.hpp"

namespace velmora {

// What the pointer engine tells the link: the moments that change the phase, the
// log lines and the figures shown on the surfaces. Called on the engine's thread,
// from inside the engine's own calls.
class EngineListener {
public:
    virtual ~EngineListener() = default;
    // An aim sample arrived while the phase was waiting or idle.
    virtual void streamStarted() = 0;
    // The live stream has been silent for longer than the watchdog allows.
    virtual void watchLost() = 0;
    virtual void grabbed() = 0;
    virtual void dropped() = 0;
    // Samples received in the last second, measured every 240th frame.
    virtual void rateMeasured(std::int64_t samplesPerSecond) = 0;
    // Every 16th frame that posts: the pointer as a fraction of its display, and the
    // last aim angles in degrees.
    virtual void pointerSampled(Point normalised, double aimLeft, double aimUp) = 0;
    // At most every 0.1 s of posting: the point posted and the current rate.
    virtual void statusDue(Point posted, std::int64_t samplesPerSecond) = 0;
};

}  // namespace velmora
