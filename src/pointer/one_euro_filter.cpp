/*
 * Smooths one axis with a low-pass whose cut-off rises with speed, so that slow aim is steadied
 * and quick aim lags little.
 */
#include "pointer/one_euro_filter.hpp"

#include <cmath>

namespace velmora {

namespace {

constexpr double kTwoPi = 6.283185307179586;

double smoothingWeight(double cutoff, double dt) { return 1 / (1 + 1 / (kTwoPi * cutoff * dt)); }

}  // namespace

double OneEuroFilter::filter(double x, double dt) {
    // Written this way round, the test also catches a dt that is not a number.
    if (!value || !(dt > 0)) {
        value = x;
        return x;
    }
    const double previous = *value;
    // Speed against the previous output, not the previous input.
    const double rawSpeed = (x - previous) / dt;
    velocity += smoothingWeight(derivativeCutoff, dt) * (rawSpeed - velocity);
    // With the default coefficients, 100 points/s raises the cut-off from 0.8 to 1.8 Hz.
    const double cutoff = minCutoff + beta * std::abs(velocity);
    const double output = previous + smoothingWeight(cutoff, dt) * (x - previous);
    value = output;
    return output;
}

}  // namespace velmora
