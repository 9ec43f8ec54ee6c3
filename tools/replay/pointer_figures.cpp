/*
 * Turns two time-ordered point streams into a jitter and a lag figure, worked out separately for x
 * and y. The aim samples are cut into stretches, and the drift of a stretch sorts it for the axis
 * at hand: resting ones feed a pooled deviation of the pointer, moving ones supply the times at
 * which the lag search compares the pointer with a delayed aim. A drift from 2 to 6 points counts
 * for neither. The lookups are binary searches, so both streams must be sorted by time.
 */
#include "pointer_figures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "svg_text.hpp"

namespace velmora::replay {

namespace {

constexpr double kStretch = 0.3;        // s of samples judged together
constexpr double kGap = 0.25;           // s without a sample: the stream stopped
constexpr std::size_t kLeastSamples = 6;  // in a stretch worth judging
constexpr double kRestDrift = 2;        // points between the halves' means, at most
constexpr double kMoveDrift = 6;        // points between the halves' means, more than
constexpr double kLongestLag = 0.5;     // s
constexpr double kLagStep = 0.001;      // s

using Axis = double Point::*;

// The value the pointer held at `time`: the last one posted at or before it.
std::optional<double> heldAt(std::span<const TimedPoint> pointer, double time, Axis axis) {
    // Finds the first point strictly later than `time`, so a point posted exactly at `time`
    // already counts as held, and of several with the same time the last one wins.
    const auto after = std::upper_bound(pointer.begin(), pointer.end(), time,
                                        [](double t, const TimedPoint& p) { return t < p.time; });
    if (after == pointer.begin()) return std::nullopt;
    return std::prev(after)->point.*axis;
}

// The aim at `time`, between the samples around it.
std::optional<double> aimAt(std::span<const TimedPoint> aim, double time, Axis axis) {
    const auto after = std::lower_bound(aim.begin(), aim.end(), time,
                                        [](const TimedPoint& p, double t) { return p.time < t; });
    // No value is made up outside the samples: a time before the first or after the last gives
    // nothing.
    if (after == aim.end() || (after == aim.begin() && after->time > time)) return std::nullopt;
    if (after->time == time) return after->point.*axis;
    const TimedPoint& a = *std::prev(after);
    const TimedPoint& b = *after;
    // Here a.time < time < b.time holds, so the divisor is positive. With 10 at 1.0 s and 20 at
    // 1.1 s, the aim at 1.025 s is 12.5.
    return a.point.*axis + (b.point.*axis - a.point.*axis) * (time - a.time) / (b.time - a.time);
}

// Runs of samples at most kStretch long, cut also where the stream stopped.
std::vector<std::span<const TimedPoint>> stretches(std::span<const TimedPoint> aim) {
    std::vector<std::span<const TimedPoint>> out;
    std::size_t begin = 0;
    // Runs one step past the last sample so that the final stretch is closed by the same code; the
    // size test comes first and keeps aim[i] from being read there.
    for (std::size_t i = 1; i <= aim.size(); ++i) {
        if (i < aim.size() && aim[i].time - aim[begin].time < kStretch && aim[i].time - aim[i - 1].time < kGap)
            continue;
        // The spans point into `aim` and own nothing. A run of fewer than 6 samples is dropped,
        // not joined to its neighbour.
        if (i - begin >= kLeastSamples) out.push_back(aim.subspan(begin, i - begin));
        begin = i;
    }
    return out;
}

// Needs at least two samples, which kLeastSamples guarantees. With an odd count the second half
// takes the extra one. Values 10, 10, 10, 14, 14, 14 drift by 4, which is neither rest nor move.
double drift(std::span<const TimedPoint> stretch, Axis axis) {
    const std::size_t half = stretch.size() / 2;
    double first = 0;
    double second = 0;
    for (std::size_t i = 0; i < half; ++i) first += stretch[i].point.*axis;
    for (std::size_t i = half; i < stretch.size(); ++i) second += stretch[i].point.*axis;
    return std::abs(second / static_cast<double>(stretch.size() - half) - first / static_cast<double>(half));
}

AxisFigures measureAxis(std::span<const TimedPoint> aim, std::span<const TimedPoint> pointer, Axis axis) {
    double squares = 0;
    std::size_t degrees = 0;
    std::vector<double> movingTimes;
    for (const auto stretch : stretches(aim)) {
        const double d = drift(stretch, axis);
        if (d < kRestDrift) {
            std::vector<double> held;
            for (const TimedPoint& sample : stretch) {
                if (const auto value = heldAt(pointer, sample.time, axis)) held.push_back(*value);
            }
            // One value has no deviation, and none at all would divide by zero and wrap the
            // unsigned `size() - 1` below.
            if (held.size() < 2) continue;
            double mean = 0;
            for (const double v : held) mean += v;
            mean /= static_cast<double>(held.size());
            for (const double v : held) squares += (v - mean) * (v - mean);
            // Each stretch gives up one degree of freedom for its own mean, so stretches with 6
            // and 8 held values add 5 + 7 = 12. Pooling this way keeps a change of resting place
            // between stretches out of the jitter.
            degrees += held.size() - 1;
        } else if (d > kMoveDrift) {
            for (const TimedPoint& sample : stretch) movingTimes.push_back(sample.time);
        }
    }
    AxisFigures figures;
    if (degrees > 0) figures.jitter = std::sqrt(squares / static_cast<double>(degrees));

    double bestError = std::numeric_limits<double>::infinity();
    // Multiplying the step number instead of adding up 0.001 keeps rounding errors from building
    // up over the 500 steps.
    for (int step = 0; step * kLagStep <= kLongestLag; ++step) {
        const double lag = step * kLagStep;
        double error = 0;
        std::size_t count = 0;
        for (const double t : movingTimes) {
            const auto held = heldAt(pointer, t, axis);
            const auto aimed = aimAt(aim, t - lag, axis);
            if (!held || !aimed) continue;
            error += (*held - *aimed) * (*held - *aimed);
            ++count;
        }
        // The number of usable times can differ from lag to lag, so errors are compared as means,
        // and a lag backed by fewer than 6 comparisons cannot win.
        if (count < kLeastSamples) continue;
        error /= static_cast<double>(count);
        // Strictly less: of equally good lags the shortest stays.
        if (error < bestError) {
            bestError = error;
            figures.lag = lag;
        }
    }
    return figures;
}

}  // namespace

PointerFigures measurePointer(std::span<const TimedPoint> aim, std::span<const TimedPoint> pointer) {
    return {measureAxis(aim, pointer, &Point::x), measureAxis(aim, pointer, &Point::y)};
}

std::string describe(const AxisFigures& figures) {
    return "jitter at rest " + (figures.jitter ? svg::fixed(*figures.jitter, 2) + " points" : "none") +
           ", lag in moves " + (figures.lag ? svg::fixed(*figures.lag * 1000, 0) + " ms" : "none");
}

}  // namespace velmora::replay
