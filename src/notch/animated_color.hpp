#pragma once

#include "notch/palette.hpp"
#include "notch/spring.hpp"

namespace velmora {

// A colour that blends to each new colour along a spring.
class AnimatedColor {
public:
    explicit AnimatedColor(Color color) : from_(color), to_(color), progress_(1) {}

    Color value(double now) const { return mix(from_, to_, progress_.value(now)); }
    bool atRest(double now) const { return progress_.atRest(now); }

    // From the colour shown at `now` to target.
    void animate(Color target, double response, double now) {
        from_ = value(now);
        to_ = target;
        progress_.jump(0);
        progress_.animate(1, response, now);
    }

private:
    Color from_;
    Color to_;
    Spring progress_;
};

}  // namespace velmora
