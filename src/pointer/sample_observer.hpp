#pragma once

#include "platform/geometry.hpp"

namespace velmora {

// Sees each aim sample's projected point and the filtered target it became, with the
// time of the sample (the replay tool plots them). Called on the engine's thread.
class SampleObserver {
public:
    virtual ~SampleObserver() = default;
    virtual void sampleFiltered(double time, Point projected, Point target) = 0;
};

}  // namespace velmora
