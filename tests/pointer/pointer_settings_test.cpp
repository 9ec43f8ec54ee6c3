/*
 * Checks how PointerSettings are read from arguments and a store, how they are saved, and how a
 * running Receiver takes them over. The table tests pass each row through load or argument and
 * compare the whole result. The save test watches the recorder for the order of writes, then loads
 * from the same store. The last tests go through the Receiver, where new settings reach the engine
 * only once its queue has run.
 */
#include "pointer/pointer_settings.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/sim_platform.hpp"
#include "pointer/pointer_fixture.hpp"

namespace velmora {
namespace {

using test::PrintTo;

using Stored = std::vector<std::pair<std::string, sim::SimDefaultsStore::Value>>;

// This and kInf serve only as stored inputs; no row expects them back.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct LoadCase {
    const char* name;
    std::vector<std::string> arguments;
    Stored stored;
    PointerSettings expected;
};

// GoogleTest builds a new fixture for each row, so values preloaded for one row cannot reach the
// next.
class LoadCases : public ::testing::TestWithParam<LoadCase> {
protected:
    sim::SimPlatform platform{100};
};

// The store has to be filled before load runs. Each of the three numbers finds its source
// separately, so one result can mix arguments, stored values and defaults.
TEST_P(LoadCases, TakesCommandLineThenStoreThenDefault) {
    const LoadCase& c = GetParam();
    for (const auto& [key, value] : c.stored) platform.defaults.preload(key, value);
    EXPECT_EQ(PointerSettings::load(c.arguments, platform.defaults), c.expected);
}

// A speed has to be finite and above 0, while steady and quick may also be 0. So stored text,
// which reads as 0, gives steady 0.0 but sends speed on to its default 1.0. Only the first
// candidate at a source counts: with "-2" and "1.4" on the command line, -2 is taken as the
// number, found unusable, and the stored 1.25 wins without 1.4 being tried.
INSTANTIATE_TEST_SUITE_P(
    Sources, LoadCases,
    ::testing::Values(
        LoadCase{"NothingGivesTheDefaults", {}, {}, {1.0, 0.8, 0.01}},
        LoadCase{"FirstWholeNumberIsTheSpeed", {"abc", "1.4", "2.0"}, {}, {1.4, 0.8, 0.01}},
        LoadCase{"SpeedNameValueIsNotANumber", {"speed=1.5"}, {{"speed", 1.25}}, {1.25, 0.8, 0.01}},
        LoadCase{"LeadingBlankIsNotANumber", {" 1.5"}, {}, {1.0, 0.8, 0.01}},
        LoadCase{"TrailingTextIsNotANumber", {"1.5x", "1.5 ", ""}, {}, {1.0, 0.8, 0.01}},
        LoadCase{"StoredSpeedWithoutNumericArgument", {"steady=0.6"}, {{"speed", 1.25}}, {1.25, 0.6, 0.01}},
        LoadCase{"ArgumentBeatsStore", {"steady=0.6", "quick=0.05", "1.6"},
                 {{"speed", 0.8}, {"steady", 0.5}, {"quick", 0.02}}, {1.6, 0.6, 0.05}},
        LoadCase{"OnlyTheFirstNameValueCounts", {"steady=x", "steady=0.6"}, {}, {1.0, 0.8, 0.01}},
        LoadCase{"OnlyTheFirstNameValueCountsThenStore", {"steady=x", "steady=0.6"}, {{"steady", 0.5}},
                 {1.0, 0.5, 0.01}},
        LoadCase{"StoredValuesWhenNoArguments", {}, {{"speed", 0.8}, {"steady", 1.4}, {"quick", 0.03}},
                 {0.8, 1.4, 0.03}},
        LoadCase{"StoredTextReadsAsZero", {}, {{"steady", std::string("calm")}, {"quick", std::string("x")}},
                 {1.0, 0.0, 0.0}},
        // Values the engine cannot use count as absent at their source.
        LoadCase{"UnusableSpeedArgumentsFallToStore", {"0"}, {{"speed", 1.25}}, {1.25, 0.8, 0.01}},
        LoadCase{"FirstNumberDecidesEvenWhenUnusable", {"-2", "1.4"}, {{"speed", 1.25}}, {1.25, 0.8, 0.01}},
        LoadCase{"NanAndInfSpeedFallToDefault", {"nan"}, {{"speed", kInf}}, {1.0, 0.8, 0.01}},
        LoadCase{"InfArgumentFallsToStore", {"inf"}, {{"speed", 1.6}}, {1.6, 0.8, 0.01}},
        LoadCase{"ZeroOrNegativeStoredSpeedFallsToDefault", {}, {{"speed", -1.0}}, {1.0, 0.8, 0.01}},
        LoadCase{"StoredTextSpeedReadsZeroAndFallsToDefault", {}, {{"speed", std::string("fast")}},
                 {1.0, 0.8, 0.01}},
        LoadCase{"NegativeOrNonFiniteCoefficientArgumentsFallToStore", {"steady=-0.5", "quick=nan"},
                 {{"steady", 0.5}, {"quick", 0.02}}, {1.0, 0.5, 0.02}},
        LoadCase{"NegativeOrNonFiniteStoredCoefficientsFallToDefault", {"steady=inf", "quick=-1"},
                 {{"steady", kNan}, {"quick", -0.01}}, {1.0, 0.8, 0.01}},
        LoadCase{"ZeroCoefficientsAreUsable", {"steady=0", "quick=0"}, {{"steady", 0.5}}, {1.0, 0.0, 0.0}}),
    test::ByName{});

struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<double> expected;
};

class ArgumentCases : public ::testing::TestWithParam<ArgumentCase> {};

// argument only parses and does not judge whether the value is usable: "steady=-1" gives -1 here,
// while load turns a negative value down.
TEST_P(ArgumentCases, ReadsTheFirstSteadyArgument) {
    const ArgumentCase& c = GetParam();
    EXPECT_EQ(argument(c.arguments, "steady"), c.expected);
}

// The whole text after the equals sign has to be a number, so "0.6Hz" gives nothing. A first match
// that fails to parse ends the search, even when a good one follows.
INSTANTIATE_TEST_SUITE_P(
    Forms, ArgumentCases,
    ::testing::Values(ArgumentCase{"Plain", {"1.2", "steady=0.6"}, 0.6},
                      ArgumentCase{"Exponent", {"steady=5e-1"}, 0.5},
                      ArgumentCase{"NegativeIsStillANumber", {"steady=-1"}, -1.0},
                      ArgumentCase{"FirstMatchOnly", {"steady=0.6", "steady=0.9"}, 0.6},
                      ArgumentCase{"FirstMatchNotANumberStops", {"steady=x", "steady=0.6"}, std::nullopt},
                      ArgumentCase{"EmptyValue", {"steady="}, std::nullopt},
                      ArgumentCase{"LeadingBlank", {"steady= 0.6"}, std::nullopt},
                      ArgumentCase{"TrailingText", {"steady=0.6Hz"}, std::nullopt},
                      ArgumentCase{"NameMustBeFollowedByEquals", {"steady0.6", "steadyx=1", "quick=0.6"},
                                   std::nullopt},
                      ArgumentCase{"NoArguments", {}, std::nullopt}),
    test::ByName{});

TEST(PointerSettingsSave, WritesSpeedSteadyQuickInThatOrderAndLoadsBack) {
    sim::SimPlatform platform{100};
    std::vector<std::string> keys;
    // The recorder reports other kinds of events too, so only store writes are kept.
    platform.recorder.setSink([&](const sim::SimRecorder::Observation& o) {
        if (o["kind"] == "store") keys.push_back(o["key"]);
    });
    const PointerSettings picked{1.6, 0.5, 0.05};
    picked.save(platform.defaults);
    EXPECT_EQ(keys, (std::vector<std::string>{"speed", "steady", "quick"}));
    // With no arguments the numbers can come only from the store, and all three differ from the
    // defaults, so a value that was not saved would show.
    EXPECT_EQ(PointerSettings::load({}, platform.defaults), picked);
}

// apply on the Receiver: the queue adopts the new numbers without resetting the filters.
class ApplyTest : public test::PointerFixture {};

TEST_F(ApplyTest, SettingsGivenAtCreationActOnTheFirstSample) {
    // Has to be set before the first receiver() call, which sample makes.
    settings = {1.25, 1.4, 0.03};
    // The half angle 25° shrinks to 20° at speed 1.25, so an aim 20° to the right lands on the
    // right edge, x = 1440.
    sample(-20, 0);  // 25° / 1.25
    ASSERT_TRUE(receiver().engine().target());
    EXPECT_NEAR(receiver().engine().target()->x, 1440, 1e-9);
    EXPECT_EQ(receiver().engine().filterX().minCutoff, 1.4);
    EXPECT_EQ(receiver().engine().filterY().beta, 0.03);
}

TEST_F(ApplyTest, NewSettingsReachTheFiltersAndTheNextSampleWithoutAReset) {
    // Gives the filters a value and a velocity, so that a reset would be visible in the comparison
    // below.
    sweep({600, 400}, {700, 420}, 10);
    // A copy, not a reference: it has to keep the state from before apply.
    const OneEuroFilter before = receiver().engine().filterX();
    receiver().apply({1.6, 0.5, 0.05});
    // apply leaves the change to the queue, so the engine is read only after the due work has run.
    platform.scheduler.runDue();
    const OneEuroFilter after = receiver().engine().filterX();
    EXPECT_EQ(after.minCutoff, 0.5);
    EXPECT_EQ(after.beta, 0.05);
    EXPECT_EQ(after.value, before.value);
    EXPECT_EQ(after.velocity, before.velocity);
    EXPECT_EQ(receiver().engine().filterY().minCutoff, 0.5);
    EXPECT_EQ(receiver().engine().filterY().beta, 0.05);

    // After this silence the sample is taken unfiltered, so the target shows the new speed
    // exactly. At speed 1 the same aim would reach only about x = 1152.
    wait(0.5);
    sample(-15.625, 0);  // 25° / 1.6 reaches the right edge
    EXPECT_NEAR(receiver().engine().target()->x, 1440, 1e-9);
}

}  // namespace
}  // namespace velmora
