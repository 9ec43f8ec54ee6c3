#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "pointer/engine_constants.hpp"
#include "support/receiver_fixture.hpp"

namespace velmora::test {

// A posted mouse event with the virtual time it was posted at.
struct Posted {
    double t;
    MouseEventType type;
    Point at;
    MouseButton button;
};

// An aim sample handed to the Receiver.
struct Sent {
    double t;
    double aimLeft;
    double aimUp;
};

inline double radians(double angle) { return angle * engine::kPi / 180; }
inline double degrees(double angle) { return angle * 180 / engine::kPi; }

// Names each row of a parameterised test by its `name` field, and prints it so.
template <class Row>
    requires requires(const Row& r) { std::string_view(r.name); }
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

struct ByName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

inline std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The Receiver fixture with the engine's own handles: samples aimed at a point,
// single frame ticks, and the posted mouse events with their times.
class PointerFixture : public ReceiverFixture {
protected:
    PointerFixture() {
        platform.recorder.setSink([this](const sim::SimRecorder::Observation& o) {
            if (o["kind"] != "mouse") return;
            posted.push_back({o["t"].get<double>(), static_cast<MouseEventType>(o["type"].get<int>()),
                              Point{o["x"].get<double>(), o["y"].get<double>()},
                              static_cast<MouseButton>(o["button"].get<int>())});
        });
    }

    void sample(double aimLeft, double aimUp, std::optional<std::uint16_t> stamp = std::nullopt) {
        sent.push_back({now(), aimLeft, aimUp});
        onQueue([this, aimLeft, aimUp, stamp] { receiver().engine().sample(now(), {aimLeft, aimUp, stamp}); });
    }

    // A sample whose projection on the main display, at the current speed, is p.
    void sampleAt(Point p, std::optional<std::uint16_t> stamp = std::nullopt) {
        const Rect main = platform.input.mainDisplayBounds();
        const double distance = main.width / 2 / std::tan(radians(engine::kReferenceHalfAngle / receiver().engine().settings().speed));
        const double theta = std::atan((p.x - main.centre().x) / distance);
        const double tanPhi = (main.centre().y - p.y) * std::cos(theta) / distance;
        sample(-degrees(theta), degrees(std::atan(tanPhi)), stamp);
    }

    // The first sample after a silence: the glide stands still at p.
    void restAt(Point p) {
        wait(0.5);
        sampleAt(p);
    }

    // A sample 0.25 s after the previous one is neither filtered nor a reset, so the
    // target jumps to p while the glide stays where it was.
    void jumpTo(Point p) {
        wait(0.25);
        sampleAt(p);
    }

    // Stamped aim samples every 10 ms on a straight line from a to b.
    void sweep(Point a, Point b, int samples) {
        for (int i = 0; i < samples; ++i) {
            const double f = static_cast<double>(i) / (samples - 1);
            wait(kSampleInterval);
            sampleAt({a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)}, watchStamp());
        }
    }

    // The watch's 16-bit millisecond stamp for the current uptime: the watch clock runs
    // kWatchLag seconds behind uptime, as if every packet took that long to arrive.
    std::uint16_t watchStamp(double offset = 0) const {
        return static_cast<std::uint16_t>(std::lround((now() + offset - kWatchLag) * 1000) % 65536);
    }

    // Runs frame ticks up to and including the next one.
    void nextTick() {
        const double k = std::floor((now() - kStart) / engine::kTickInterval + 1e-6) + 1;
        at(kStart + k * engine::kTickInterval);
    }

    // The newest move posted not later than t.
    const Posted* lastMoveAtOrBefore(double t) const {
        const Posted* found = nullptr;
        for (const auto& p : posted) {
            if (p.t <= t && (p.type == MouseEventType::moved || p.type == MouseEventType::leftDragged)) found = &p;
        }
        return found;
    }

    // The newest sample sent not later than t.
    Sent sentBefore(double t) const {
        Sent found{};
        for (const auto& s : sent) {
            if (s.t <= t) found = s;
        }
        return found;
    }

    static constexpr double kSampleInterval = 0.01;  // s
    static constexpr double kWatchLag = 60;          // s

    std::vector<Posted> posted;
    std::vector<Sent> sent;
};

}  // namespace velmora::test
