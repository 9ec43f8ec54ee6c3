#pragma once

namespace velmora {

// A critically damped spring (damping fraction 1: no overshoot) toward a target, solved
// in closed form, so its value at any clock reading is exact:
//   x(t) = target + (x0 - target + (v0 + w (x0 - target)) t) e^(-w t),  w = 2 pi / response
// where t runs from the latest animate() and x0, v0 are the value and speed then.
class Spring {
public:
    explicit Spring(double value = 0) : target_(value) {}

    double value(double now) const;
    // Units per second.
    double velocity(double now) const;
    double target() const { return target_; }
    // Within a thousandth of the target and nearly still: drawn at the target from then on.
    bool atRest(double now) const;

    // Sets the value at once, at rest.
    void jump(double value);
    // Heads for target from where the spring is at `now`, keeping its speed there, so a
    // change of target in flight bends the motion without a jolt.
    void animate(double target, double response, double now);

private:
    double elapsed(double now) const { return now > start_ ? now - start_ : 0; }
    double rawValue(double now) const;

    double target_;
    double offset_ = 0;  // x0 - target
    double speed_ = 0;   // v0
    double start_ = 0;
    double omega_ = 0;
};

}  // namespace velmora
