/*
 * Moves the pointer frame by frame towards the target that sample() set. tick() counts frames,
 * deals with a silent stream, then takes one glide step, posts it kept on a display, and records
 * it for the buttons. The reports to the listener hang on the same frame counter and on the time
 * of the last status.
 */
#include <algorithm>
#include <cmath>

#include "pointer/engine_constants.hpp"
#include "pointer/pointer_engine.hpp"

namespace velmora {

using namespace engine;

namespace {

// Distance from a point to a display's pixel area (0 inside it).
double distance(const DisplayRect& display, DisplayPoint p) {
    // The last pixel is one below the maximum: on a display spanning 0 to 1920, x = 1925 is 6 away
    // from 1919.
    const double dx = std::max({display.minX() - p.x, p.x - (display.maxX() - 1), 0.0});
    const double dy = std::max({display.minY() - p.y, p.y - (display.maxY() - 1), 0.0});
    return std::hypot(dx, dy);
}

}  // namespace

std::span<const DisplayRect> PointerEngine::activeDisplays() {
    const auto displays = input_.activeDisplays();
    if (!displays.empty()) return displays;
    // The returned span points into this member, so it must outlive the call; the next fallback
    // overwrites it.
    mainDisplayOnly_ = input_.mainDisplayBounds();
    return {&mainDisplayOnly_, 1};
}

DisplayRect PointerEngine::nearestDisplay(DisplayPoint point) {
    const auto displays = activeDisplays();
    // activeDisplays() returns at least one entry, so front() is valid.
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

bool PointerEngine::needsTicks(double now) const {
    if (!target_) return false;
    // A stale stream posts nothing; what could still act is a held drag, the watchdog
    // and the rate falling to 0.
    const bool stale = now - lastSample_ >= kFreshStream;
    // The two rate terms keep ticks coming until a measurement has reported 0.
    return !stale || dragging_ || phase_ == Phase::live || rate_ != 0 || samplesThisSecond_ != 0;
}

void PointerEngine::tick(double now, std::int64_t framesSlept) {
    frames_ += framesSlept + 1;
    // Only the frame landed on is tested: going from 238 to 242 measures nothing.
    if (frames_ % kRateFrames == 0) {
        rate_ = samplesThisSecond_;
        samplesThisSecond_ = 0;
        listener_.rateMeasured(rate_);
    }
    if (!target_) return;

    const double age = now - lastSample_;
    if (age >= kFreshStream) {
        // This comes after 0.3 s of silence, well before the watchdog's 1.5 s, so a held button
        // does not wait for the watch to be declared lost.
        if (dragging_) releaseDrag(now, std::nullopt);
        // Repeats at every tick until the phase leaves live. Counting from the later of the two
        // times gives a resumed link its full 1.5 s.
        if (phase_ == Phase::live && now - std::max(lastSample_, liveSince_) > kWatchLost) listener_.watchLost();
        return;
    }

    // Each tick covers about 56.5 % of what is left: from 100 towards 200 it goes to 156.5, then
    // to about 181.1.
    const Point next{shown_.x + kGlideFactor * (target_->x - shown_.x),
                     shown_.y + kGlideFactor * (target_->y - shown_.y)};
    // A smaller step ends the tick with shown_ unchanged, so a resting pointer posts nothing and
    // adds no history.
    if (std::abs(next.x - shown_.x) + std::abs(next.y - shown_.y) <= kRestThreshold) return;
    shown_ = next;

    // The glide itself stays unlimited; only what is posted is kept on a display.
    const Rect display = nearestDisplay(next);
    const Point p{std::min(display.maxX() - 1, std::max(display.minX(), next.x)),
                  std::min(display.maxY() - 1, std::max(display.minY(), next.y))};
    postMoveOrDrag(p);

    // The limited point is stored, so a button later lands where the cursor really was.
    history_.append({now, p});
    while (!history_.empty() && now - history_.oldest().time > kHistorySpan) history_.dropOldest();

    if (frames_ % kLivePointerFrames == 0) {
        const Rect holder = nearestDisplay(p);
        listener_.pointerSampled({(p.x - holder.minX()) / holder.width, (p.y - holder.minY()) / holder.height},
                                 aimLeft_, aimUp_);
    }
    if (now - lastStatus_ > kStatusLinePeriod) {
        lastStatus_ = now;
        listener_.statusDue(p, rate_);
    }
}

}  // namespace velmora
