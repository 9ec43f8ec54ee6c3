/*
 * Turns an aim sample into the target of the glide and keeps the watch's clock aligned with the
 * engine's. sample() projects the two angles onto a plane, smooths each axis and leaves the result
 * in target_, which tick() then approaches. The clock state it leaves behind lets eventTime()
 * place a button's stamp on the engine's time line.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "pointer/engine_constants.hpp"
#include "pointer/pointer_engine.hpp"

namespace velmora {

using namespace engine;

namespace {

constexpr double radians(double degrees) { return degrees * kPi / 180; }

constexpr double kMillisecondsPerSecond = 1000;

}  // namespace

void PointerEngine::sample(double now, const AimSample& aim) {
    // Project onto the main display's plane; the point may lie far outside it.
    const Rect bounds = input_.mainDisplayBounds();
    const Point centre = bounds.centre();
    const double theta = radians(std::clamp(-aim.aimLeft, -kAngleLimit, kAngleLimit));
    const double phi = radians(std::clamp(aim.aimUp, -kAngleLimit, kAngleLimit));
    // A higher speed narrows the angle and so pushes the plane away: at speed 2 the side edge is
    // reached at 12.5° instead of 25°.
    const double halfAngle = std::clamp(kReferenceHalfAngle / settings_.speed, kSmallestHalfAngle, kLargestHalfAngle);
    const double distance = (bounds.width / 2) / std::tan(radians(halfAngle));
    const double x = centre.x + distance * std::tan(theta);
    const double y = centre.y - distance * std::tan(phi) / std::cos(theta);

    const double gap = now - lastSample_;
    if (gap > kResetGap) {
        filterX_.reset();
        filterY_.reset();
        // Starting from the new point keeps the pointer from gliding across the display from where
        // it stood before the silence.
        shown_ = {x, y};
    }
    if (phase_ == Phase::waiting || phase_ == Phase::idle) listener_.streamStarted();
    if (aim.stamp) {
        if (gap > kResetGap || !lastWatchMs_) {
            watchClock_ = *aim.stamp / kMillisecondsPerSecond;
            clockOffset_.reset();
        } else {
            // The cast keeps the difference right when the 16-bit stamp wraps: from 65530 to 4 it
            // gives 10 ms.
            const auto elapsed = static_cast<std::uint16_t>(*aim.stamp - *lastWatchMs_);
            watchClock_ += elapsed / kMillisecondsPerSecond;
        }
        // Delay in transit only ever enlarges this difference, so the smallest one seen is the
        // closest to the true offset.
        clockOffset_ = std::min(now - watchClock_,
                                clockOffset_.value_or(std::numeric_limits<double>::infinity()));
    }
    lastWatchMs_ = aim.stamp;
    lastSample_ = now;
    ++samplesThisSecond_;
    aimLeft_ = aim.aimLeft;
    aimUp_ = aim.aimUp;

    if (gap > 0 && gap < kFilterWindow) {
        target_ = Point{filterX_.filter(x, gap), filterY_.filter(y, gap)};
    } else {
        // Only the value is replaced; after a gap of 0.2 to 0.3 s the filters keep their velocity.
        filterX_.value = x;
        filterY_.value = y;
        target_ = Point{x, y};
    }
    if (sampleObserver_) sampleObserver_->sampleFiltered(now, {x, y}, *target_);
}

std::optional<double> PointerEngine::eventTime(std::optional<std::uint16_t> stamp) const {
    if (!stamp || !lastWatchMs_ || !clockOffset_) return std::nullopt;
    // A button stamp may lie a little before or after the last aim stamp.
    const auto delta = static_cast<std::int16_t>(static_cast<std::uint16_t>(*stamp - *lastWatchMs_));
    // delta is signed, so a stamp of 65530 against a last one of 4 counts as 10 ms earlier.
    return watchClock_ + delta / kMillisecondsPerSecond + *clockOffset_;
}

}  // namespace velmora
