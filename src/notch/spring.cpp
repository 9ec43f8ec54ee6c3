/*
 * Evaluates spring motion from the state stored by the latest animate() or jump(), so reading it
 * needs no stepping and changes nothing.
 */
#include "notch/spring.hpp"

#include <cmath>
#include <numbers>

namespace velmora {

namespace {
constexpr double kRestDistance = 1e-3;
constexpr double kRestSpeed = 1e-2;  // per second
}  // namespace

double Spring::rawValue(double now) const {
    const double t = elapsed(now);
    return target_ + (offset_ + (speed_ + omega_ * offset_) * t) * std::exp(-omega_ * t);
}

double Spring::value(double now) const { return atRest(now) ? target_ : rawValue(now); }

double Spring::velocity(double now) const {
    const double t = elapsed(now);
    return (speed_ - omega_ * (speed_ + omega_ * offset_) * t) * std::exp(-omega_ * t);
}

// Speed counts too, since a spring given speed by a retarget can pass through its target. This
// reads rawValue() because value() itself calls atRest().
bool Spring::atRest(double now) const {
    return std::abs(rawValue(now) - target_) < kRestDistance && std::abs(velocity(now)) < kRestSpeed;
}

void Spring::jump(double value) {
    target_ = value;
    offset_ = 0;
    speed_ = 0;
}

// The value and speed are read before any field changes, as both depend on the old motion. The
// response must be above zero.
void Spring::animate(double target, double response, double now) {
    const double value = this->value(now);
    const double speed = atRest(now) ? 0 : velocity(now);
    target_ = target;
    offset_ = value - target;
    speed_ = speed;
    start_ = now;
    omega_ = 2 * std::numbers::pi / response;
}

}  // namespace velmora
