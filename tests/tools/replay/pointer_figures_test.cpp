#include "pointer_figures.hpp"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::replay {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSampleInterval = 0.01;  // s: a watch streams about 100 samples a second
constexpr double kFrame = 1.0 / 240;      // s: the pointer's posting grid

struct Case {
    const char* name;
    std::function<double(double)> aimX;     // of time
    std::function<double(double)> pointerX;  // of time
    std::optional<double> jitter;
    std::optional<double> lag;
    double tolerance;  // of either figure, in its unit
};

TEST(PointerFigures, JitterWhileTheAimRestsAndLagWhileItMoves) {
    const Case cases[] = {
        // A trembling hand at rest, a pointer that flickers by half a point.
        {"rest", [](double t) { return 100 + 3 * std::sin(2 * kPi * 7 * t); },
         [](double t) { return 200 + (std::lround(t / kFrame) % 2 ? 0.5 : -0.5); }, 0.5, std::nullopt, 0.03},
        // A steady sweep that the pointer follows 40 ms behind.
        {"sweep", [](double t) { return 100 + 200 * t; }, [](double t) { return 100 + 200 * (t - 0.04); },
         std::nullopt, 0.04, 0.005},
    };
    for (const Case& c : cases) {
        std::vector<TimedPoint> aim;
        std::vector<TimedPoint> pointer;
        for (double t = 0; t < 3; t += kSampleInterval) aim.push_back({t, {c.aimX(t), 50}});
        for (double t = kFrame; t < 3; t += kFrame) pointer.push_back({t, {c.pointerX(t), 50}});

        const PointerFigures figures = measurePointer(aim, pointer);
        SCOPED_TRACE(c.name);
        ASSERT_EQ(figures.x.jitter.has_value(), c.jitter.has_value());
        if (c.jitter) {
            EXPECT_NEAR(*figures.x.jitter, *c.jitter, c.tolerance);
        }
        ASSERT_EQ(figures.x.lag.has_value(), c.lag.has_value());
        if (c.lag) {
            EXPECT_NEAR(*figures.x.lag, *c.lag, c.tolerance);
        }
        // y rests throughout, and the pointer with it.
        EXPECT_EQ(figures.y.jitter, 0.0);
        EXPECT_EQ(figures.y.lag, std::nullopt);
    }
}

TEST(PointerFigures, AStoppedStreamIsNeitherRestNorMove) {
    // Two samples a second: no stretch holds enough of them to judge.
    std::vector<TimedPoint> aim;
    for (double t = 0; t < 3; t += 0.5) aim.push_back({t, {100 + 200 * t, 50}});
    const std::vector<TimedPoint> pointer{{0.1, {100, 50}}, {2.9, {600, 50}}};
    const PointerFigures figures = measurePointer(aim, pointer);
    EXPECT_EQ(figures.x.jitter, std::nullopt);
    EXPECT_EQ(figures.x.lag, std::nullopt);
}

TEST(PointerFigures, DescribedInPointsAndMilliseconds) {
    EXPECT_EQ(describe({0.4249, 0.0376}), "jitter at rest 0.42 points, lag in moves 38 ms");
    EXPECT_EQ(describe({}), "jitter at rest none, lag in moves none");
}

}  // namespace
}  // namespace velmora::replay
