#include "pointer/one_euro_filter.hpp"

#include <gtest/gtest.h>

#include "pointer/pointer_fixture.hpp"

namespace velmora {
namespace {

using test::PrintTo;

// 1 − alphaD for the derivative cut-off of 1 Hz at 100 samples a second.
constexpr double kVelocityKeptPerCall = 0.9408826025582511;

struct FilterCase {
    const char* name;
    double minCutoff;
    double beta;
    std::optional<double> value;
    double velocity;
    double x;
    double dt;
    double output;
    double velocityAfter;
};

class OneEuroFilterCases : public ::testing::TestWithParam<FilterCase> {};

TEST_P(OneEuroFilterCases, GivesTheOutputAndVelocity) {
    const FilterCase& c = GetParam();
    OneEuroFilter f{c.minCutoff, c.beta, 1.0, c.value, c.velocity};
    EXPECT_NEAR(f.filter(c.x, c.dt), c.output, 1e-12);
    ASSERT_TRUE(f.value);
    EXPECT_NEAR(*f.value, c.output, 1e-12);
    EXPECT_NEAR(f.velocity, c.velocityAfter, 1e-9);
    EXPECT_EQ(f.minCutoff, c.minCutoff);
    EXPECT_EQ(f.beta, c.beta);
    EXPECT_EQ(f.derivativeCutoff, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneEuroFilterCases,
    ::testing::Values(
        FilterCase{"FirstCallPassesTheInputThrough", 0.8, 0.01, std::nullopt, 0, 3.5, 0.01, 3.5, 0},
        FilterCase{"FirstCallKeepsAnyVelocity", 0.8, 0.01, std::nullopt, 7, 3.5, 0.01, 3.5, 7},
        FilterCase{"ZeroIntervalTakesTheInput", 0.8, 0.01, 1.0, 40, 9.0, 0.0, 9.0, 40},
        FilterCase{"NegativeIntervalTakesTheInput", 0.8, 0.01, 1.0, 40, 9.0, -0.01, 9.0, 40},
        FilterCase{"ConstantInputOnTheOutputDecaysTheVelocity", 0.8, 0.01, 5.0, 10, 5.0, 0.01, 5.0,
                   10 * kVelocityKeptPerCall},
        // With beta 0 the weight is that of a first-order low-pass at minCutoff, whatever
        // the velocity: 1 / (1 + 1 / (2π · 1 Hz · 0.01 s)) = 0.0591…
        FilterCase{"BetaZeroIsAPlainLowPass", 1.0, 0.0, 0.0, 0, 10.0, 0.01, 0.5911739744174894,
                   59.117397441748935},
        FilterCase{"BetaZeroIgnoresAFastVelocity", 1.0, 0.0, 0.0, 500, 10.0, 0.01, 0.5911739744174894,
                   529.5586987208744},
        // Speed raises the cut-off: velocity 591 points/s adds 5.9 Hz to the 0.8 Hz floor.
        FilterCase{"FastStepOpensTheCutoff", 0.8, 0.01, 0.0, 0, 100.0, 0.01, 29.66221911324124,
                   591.1739744174894},
        FilterCase{"FallingStepOpensTheCutoffAlike", 0.8, 0.01, 100.0, 0, 0.0, 0.01, 70.33778088675876,
                   -591.1739744174894},
        FilterCase{"SteadierSmoothsMore", 0.5, 0.01, 0.0, 0, 100.0, 0.01, 28.717125143446626,
                   591.1739744174894},
        FilterCase{"MoreResponsiveSmoothsLess", 1.4, 0.01, 0.0, 0, 100.0, 0.01, 31.479166771972146,
                   591.1739744174894}),
    test::ByName{});

TEST(OneEuroFilter, MeasuresSpeedAgainstThePreviousOutputNotThePreviousInput) {
    OneEuroFilter f;
    f.filter(0.0, 0.01);
    EXPECT_NEAR(f.filter(10.0, 0.01), 0.8038369671274148, 1e-12);
    EXPECT_NEAR(f.velocity, 59.117397441748935, 1e-9);
    // The same input again: against the input the speed would be 0 and the velocity
    // would fall; against the lagging output it is still about 920 points/s.
    EXPECT_NEAR(f.filter(10.0, 0.01), 1.7845401431619332, 1e-12);
    EXPECT_NEAR(f.velocity, 109.98785325680802, 1e-9);
}

TEST(OneEuroFilter, VelocityDecaysGeometricallyWhileTheOutputHoldsAConstantInput) {
    OneEuroFilter f{0.8, 0.01, 1.0, 5.0, 10};
    double expected = 10;
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(f.filter(5.0, 0.01), 5.0);
        expected *= kVelocityKeptPerCall;
        EXPECT_NEAR(f.velocity, expected, 1e-12);
    }
    EXPECT_LT(f.velocity, 0.5);
}

TEST(OneEuroFilter, ResetEmptiesTheFilterSoTheNextCallPassesThrough) {
    OneEuroFilter f{0.8, 0.01, 1.0, 5.0, 10};
    f.reset();
    EXPECT_FALSE(f.value);
    EXPECT_EQ(f.velocity, 0);
    EXPECT_EQ(f.filter(42.0, 0.01), 42.0);
}

}  // namespace
}  // namespace velmora
