#include <algorithm>
#include <cmath>
#include <limits>

#include "link/packet.hpp"
#include "link/receiver.hpp"
#include "pointer/engine_constants.hpp"

namespace velmora {

using namespace engine;

namespace {

constexpr double radians(double degrees) { return degrees * kPi / 180; }

constexpr double kMillisecondsPerSecond = 1000;

}  // namespace

void Receiver::handleSample(double aimLeft, double aimUp, std::optional<std::uint16_t> stamp) {
    // Project onto the main display's plane; the point may lie far outside it.
    const Rect bounds = platform_.input.mainDisplayBounds();
    const Point centre = bounds.centre();
    const double theta = radians(std::clamp(-aimLeft, -kAngleLimit, kAngleLimit));
    const double phi = radians(std::clamp(aimUp, -kAngleLimit, kAngleLimit));
    const double distance = (bounds.width / 2) / std::tan(radians(kReferenceHalfAngle / settings_.speed));
    const double x = centre.x + distance * std::tan(theta);
    const double y = centre.y - distance * std::tan(phi) / std::cos(theta);

    const double now = platform_.clock.now();
    const double gap = now - lastSample_;
    if (gap > kResetGap) {
        filterX_.reset();
        filterY_.reset();
        shown_ = {x, y};
    }
    if (phase_ == Phase::waiting || phase_ == Phase::idle) {
        logEvent("watch connected");
        setPhase(Phase::live, Toast::connected);
    }
    if (stamp) {
        if (gap > kResetGap || !lastWatchMs_) {
            watchClock_ = *stamp / kMillisecondsPerSecond;
            clockOffset_.reset();
        } else {
            const auto elapsed = static_cast<std::uint16_t>(*stamp - *lastWatchMs_);
            watchClock_ += elapsed / kMillisecondsPerSecond;
        }
        clockOffset_ = std::min(now - watchClock_,
                                clockOffset_.value_or(std::numeric_limits<double>::infinity()));
    }
    lastWatchMs_ = stamp;
    lastSample_ = now;
    ++samplesThisSecond_;
    aimLeft_ = aimLeft;
    aimUp_ = aimUp;

    if (gap > 0 && gap < kFilterWindow) {
        target_ = Point{filterX_.filter(x, gap), filterY_.filter(y, gap)};
    } else {
        filterX_.value = x;
        filterY_.value = y;
        target_ = Point{x, y};
    }
    if (sampleObserver_) sampleObserver_->sampleFiltered(now, {x, y}, *target_);
}

std::optional<double> Receiver::eventTime(std::span<const std::uint8_t> packet) const {
    const auto stamp = packetStamp(packet);
    if (!stamp || !lastWatchMs_ || !clockOffset_) return std::nullopt;
    // A button stamp may lie a little before or after the last aim stamp.
    const auto delta = static_cast<std::int16_t>(static_cast<std::uint16_t>(*stamp - *lastWatchMs_));
    return watchClock_ + delta / kMillisecondsPerSecond + *clockOffset_;
}

}  // namespace velmora
