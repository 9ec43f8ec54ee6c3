/*
 * Checks the spring's motion by asking for its value and velocity at clock times passed in by the
 * test, so nothing waits and results repeat exactly. A spring starts at rest, animate gives it a
 * target, a response and a start time, and jump drops the motion. One test compares the values
 * with a formula computed here; the others check limits, continuity and rest.
 */
#include "notch/spring.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The critically damped step response from 0 to 1, written out independently.
double step(double response, double t) {
    // After one full response w * t is 2π, so the step has covered 1 - 7.28 * e^-6.28, about 0.986
    // of the way.
    const double w = 2 * std::numbers::pi / response;
    return 1 - (1 + w * t) * std::exp(-w * t);
}

TEST(Spring, StaysWhereItIsUntilAnimated) {
    Spring spring(3);
    EXPECT_EQ(spring.value(0), 3);
    EXPECT_EQ(spring.value(1e6), 3);
    EXPECT_TRUE(spring.atRest(5));
}

TEST(Spring, FollowsTheClosedFormFromTheMomentItIsAnimated) {
    Spring spring(268);
    spring.animate(460, 0.38, 10);
    for (double t : {0.0, 0.02, 0.05, 0.1, 0.19, 0.38, 0.6}) {
        EXPECT_NEAR(spring.value(10 + t), 268 + 192 * step(0.38, t), 1e-9) << t;
    }
    // A clock reading before the start counts as the start.
    EXPECT_EQ(spring.value(9), 268);
}

TEST(Spring, NeverOvershootsWithDampingFractionOne) {
    Spring spring(1.6);
    spring.animate(1, 0.25, 0);
    double last = 1.6;
    for (int i = 1; i <= 200; ++i) {
        const double value = spring.value(i * 0.005);
        EXPECT_LE(value, last);
        EXPECT_GE(value, 1);
        last = value;
    }
}

TEST(Spring, ANewTargetInFlightKeepsTheValueAndTheSpeed) {
    Spring spring(0);
    spring.animate(1, 0.3, 0);
    const double value = spring.value(0.05), speed = spring.velocity(0.05);
    // With zero speed the velocity comparison below would prove nothing about momentum being
    // carried over.
    ASSERT_GT(speed, 0);
    spring.animate(0, 0.3, 0.05);
    EXPECT_NEAR(spring.value(0.05), value, 1e-12);
    EXPECT_NEAR(spring.velocity(0.05), speed, 1e-12);
    // Still moving up for a moment before it turns back.
    EXPECT_GT(spring.value(0.06), value);
    EXPECT_NEAR(spring.value(5), 0, 1e-9);
}

TEST(Spring, ComesToRestAtExactlyItsTarget) {
    Spring spring(0);
    spring.animate(100, 0.38, 0);
    EXPECT_FALSE(spring.atRest(0.5));
    EXPECT_TRUE(spring.atRest(2));
    // The bare formula would still be about 1.5e-11 short of 100 here, so exact equality needs the
    // value to settle on the target itself.
    EXPECT_EQ(spring.value(2), 100);
}

TEST(Spring, AJumpLandsAtOnceAndAtRest) {
    Spring spring(0);
    spring.animate(1, 0.38, 0);
    spring.jump(1.6);
    EXPECT_EQ(spring.value(0.01), 1.6);
    EXPECT_TRUE(spring.atRest(0.01));
    EXPECT_EQ(spring.velocity(0.01), 0);
}

}  // namespace
}  // namespace velmora
