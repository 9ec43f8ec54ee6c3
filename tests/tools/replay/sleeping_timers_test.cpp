#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "replay_session.hpp"
#include "support/random_session.hpp"
#include "words.hpp"

namespace velmora {
namespace {

struct Played {
    std::string output;
    std::string observations;
};

Played play(const std::vector<std::string>& script, bool keepAwake) {
    std::ostringstream output;
    std::ostringstream observations;
    replay::ReplaySession session(&observations, output);
    if (keepAwake) session.keepTimersAwake();
    for (const std::string& line : script) session.run(replay::Words(line));
    return {output.str(), observations.str()};
}

// Timers that sleep while a tick or a hover check could change nothing must leave
// every output and observation as the always-ticking timers make them.
TEST(SleepingTimers, LongRandomSessionsPlayExactlyAsWithTimersThatNeverSleep) {
    for (std::uint32_t number = 1; number <= 6; ++number) {
        const auto script = test::randomSession(number, 300);
        const Played awake = play(script, true);
        const Played sleeping = play(script, false);
        ASSERT_FALSE(awake.observations.empty());
        EXPECT_EQ(sleeping.output, awake.output) << "session " << number;
        EXPECT_EQ(sleeping.observations, awake.observations) << "session " << number;
    }
}

}  // namespace
}  // namespace velmora
