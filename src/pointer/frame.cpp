#include <algorithm>
#include <cmath>
#include <cstdio>

#include "link/receiver.hpp"
#include "pointer/engine_constants.hpp"

namespace velmora {

using namespace engine;

namespace {

// Distance from a point to a display's pixel area (0 inside it).
double distance(const Rect& display, Point p) {
    const double dx = std::max({display.minX() - p.x, p.x - (display.maxX() - 1), 0.0});
    const double dy = std::max({display.minY() - p.y, p.y - (display.maxY() - 1), 0.0});
    return std::hypot(dx, dy);
}

}  // namespace

void Receiver::startFrameTimer() {
    platform_.queue.startRepeatingTimer(kTickInterval, kTimerLeeway,
                                        [this] { tick(kGlideFactor); });
}

std::span<const Rect> Receiver::activeDisplays() {
    const auto displays = platform_.input.activeDisplays();
    if (!displays.empty()) return displays;
    mainDisplayOnly_ = platform_.input.mainDisplayBounds();
    return {&mainDisplayOnly_, 1};
}

Rect Receiver::nearestDisplay(Point point) {
    const auto displays = activeDisplays();
    const Rect* best = &displays.front();
    double bestDistance = distance(*best, point);
    for (const Rect& display : displays.subspan(1)) {
        // Strictly nearer only: a tie keeps the display listed first.
        const double d = distance(display, point);
        if (d < bestDistance) {
            best = &display;
            bestDistance = d;
        }
    }
    return *best;
}

void Receiver::tick(double glide) {
    const double now = platform_.clock.now();
    ++frames_;
    if (frames_ % kRateFrames == 0) {
        rate_ = samplesThisSecond_;
        samplesThisSecond_ = 0;
        publishToLive([rate = rate_](Live& live) { live.rate = rate; });
    }
    if (!target_) return;

    const double age = now - lastSample_;
    if (age >= kFreshStream) {
        if (dragging_) releaseDrag(std::nullopt);
        if (phase_ == Phase::live && age > kWatchLost) {
            logEvent("watch lost");
            setPhase(Phase::idle, Toast::lost);
        }
        return;
    }

    const Point next{shown_.x + glide * (target_->x - shown_.x),
                     shown_.y + glide * (target_->y - shown_.y)};
    if (std::abs(next.x - shown_.x) + std::abs(next.y - shown_.y) <= kRestThreshold) return;
    shown_ = next;

    // The glide itself stays unlimited; only what is posted is kept on a display.
    const Rect display = nearestDisplay(next);
    const Point p{std::min(display.maxX() - 1, std::max(display.minX(), next.x)),
                  std::min(display.maxY() - 1, std::max(display.minY(), next.y))};
    postMoveOrDrag(p);

    history_.append({now, p});
    while (!history_.empty() && now - history_.oldest().time > kHistorySpan) history_.dropOldest();

    if (frames_ % kLivePointerFrames == 0) {
        const Rect holder = nearestDisplay(p);
        const Point normalised{(p.x - holder.minX()) / holder.width,
                               (p.y - holder.minY()) / holder.height};
        publishToLive([normalised, aimLeft = aimLeft_, aimUp = aimUp_](Live& live) {
            live.pointer = normalised;
            live.aimLeft = aimLeft;
            live.aimUp = aimUp;
        });
    }
    if (now - lastLog_ > kStatusLinePeriod) {
        lastLog_ = now;
        char line[96];
        const int length = std::snprintf(line, sizeof line, "\rpointer %5.0f, %5.0f   %3lld samples/s   ",
                                         p.x, p.y, static_cast<long long>(rate_));
        if (length > 0) {
            platform_.console.write({line, std::min(static_cast<std::size_t>(length), sizeof line - 1)});
        }
    }
}

}  // namespace velmora
