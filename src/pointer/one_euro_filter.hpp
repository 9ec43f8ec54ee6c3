#pragma once

#include <optional>

namespace velmora {

// The speed-adaptive low-pass filter for one axis of the aim point.
struct OneEuroFilter {
    double minCutoff = 0.8;        // Hz
    double beta = 0.01;            // 1/point
    double derivativeCutoff = 1.0;  // Hz
    std::optional<double> value;   // points; none until the first sample
    double velocity = 0;           // points/s

    // Smooths x, dt seconds after the previous sample, and returns the new value.
    double filter(double x, double dt);
    void reset() {
        value.reset();
        velocity = 0;
    }

    friend bool operator==(const OneEuroFilter&, const OneEuroFilter&) = default;
};

}  // namespace velmora
