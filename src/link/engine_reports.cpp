/*
 * Takes the PointerEngine's callbacks on the serial queue: connection changes go through setPhase,
 * grabs and drops to the console, and figures to Live. A figure is stored first and posted to the
 * main thread only while figuresShown_ is set.
 */
#include <algorithm>
#include <cstdio>

#include "link/receiver.hpp"

namespace velmora {

// What the engine reports becomes the phase, the log lines and the live figures.

void Receiver::streamStarted() {
    logEvent("watch connected");
    setPhase(Phase::live, Toast::connected);
}

void Receiver::watchLost() {
    logEvent("watch lost");
    setPhase(Phase::idle, Toast::lost);
}

void Receiver::grabbed() { logEvent("grab"); }

void Receiver::dropped() { logEvent("drop"); }

void Receiver::rateMeasured(std::int64_t samplesPerSecond) {
    // Kept even while hidden, since publishFigures replays it later.
    rate_ = samplesPerSecond;
    if (!figuresShown_) return;
    publishToLive([samplesPerSecond](Live& live) { live.rate = samplesPerSecond; });
}

void Receiver::pointerSampled(Point normalised, double aimLeft, double aimUp) {
    pointerFigures_ = PointerFigures{normalised, aimLeft, aimUp};
    if (!figuresShown_) return;
    publishToLive([normalised, aimLeft, aimUp](Live& live) {
        live.pointer = normalised;
        live.aimLeft = aimLeft;
        live.aimUp = aimUp;
    });
}

void Receiver::statusDue(Point posted, std::int64_t samplesPerSecond) {
    char line[96];
    // The carriage return redraws the line in place; the trailing spaces cover the end of a
    // slightly longer one.
    const int length = std::snprintf(line, sizeof line, "\rpointer %5.0f, %5.0f   %3lld samples/s   ", posted.x,
                                     posted.y, static_cast<long long>(samplesPerSecond));
    // snprintf returns the length the full text needs, so a result of 120 is cut to the 95
    // characters the buffer holds.
    if (length > 0) platform_.console.write({line, std::min(static_cast<std::size_t>(length), sizeof line - 1)});
}

}  // namespace velmora
