/*
 * Plays both sides of a pairing against the prompt on a simulated clock: the system's requests
 * arrive on the serial queue and the user's answers on the main thread. The tests then look at
 * what the agent was told and at what the user sees, namely the open question, the note on the
 * outcome and the toast. No real time passes, so the answer timeout is tested to the millisecond
 * by advancing the scheduler. Work that crosses queues takes effect only once the scheduler runs,
 * which the fixture's helpers see to.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "link/pairing_prompt.hpp"
#include "platform/sim/sim_platform.hpp"
#include "state/live.hpp"

namespace velmora::test {
namespace {

using Answers = std::vector<std::pair<std::uint64_t, PairingAnswer>>;

// The prompt on the simulated platform at t = 100 s; the system's side is played on the
// serial queue, the user's on the main thread, and everything due runs after each step.
class PairingPromptTest : public ::testing::Test {
protected:
    static constexpr double kStart = 100;  // s

    // Runs the task before returning, which is why callers may capture their locals by reference.
    template <class Task>
    void system(Task task) {
        platform.serialQueue.post(std::move(task));
        platform.scheduler.runDue();
    }
    // Returns the id the agent gave the request, which later ties an answer to it.
    std::uint64_t request(const std::string& device, std::optional<std::uint32_t> passkey = std::nullopt) {
        std::uint64_t id = 0;
        system([&] { id = platform.pairingAgent.request(device, passkey); });
        return id;
    }
    void answer(bool pair) {
        prompt.answer(pair);
        // Lets the answer travel from the prompt to the agent before the test looks.
        platform.scheduler.runDue();
    }
    void wait(double d) { platform.scheduler.advanceTo(platform.scheduler.now() + d); }
    const Answers& answers() const { return platform.pairingAgent.answers(); }

    // The order of these members matters: live and prompt are built on the platform's queues and
    // agent, so the platform must be built before them and destroyed after them.
    sim::SimPlatform platform{kStart};
    Live live{platform.mainQueue, platform.defaults};
    PairingPrompt prompt{live, platform.pairingAgent, platform.serialQueue, platform.mainQueue};
};

TEST_F(PairingPromptTest, StartsTheAgentOnTheSerialQueue) {
    // The prompt already exists here but has only queued the start, which happens when the
    // scheduler first runs.
    EXPECT_FALSE(platform.pairingAgent.started());
    platform.scheduler.runDue();
    EXPECT_TRUE(platform.pairingAgent.started());
}

TEST_F(PairingPromptTest, ARequestIsPutToTheUserAndNothingIsAnsweredOnItsOwn) {
    const auto id = request("Ada's Watch");
    ASSERT_TRUE(live.pairing.get());
    EXPECT_EQ(*live.pairing.get(), (PairingQuestion{id, "Ada's Watch", std::nullopt, true}));
    EXPECT_EQ(questionLine(*live.pairing.get()), "Pair with Ada's Watch?");
    // Stops a millisecond short of the timeout, the last moment at which the question must still
    // be open.
    wait(kPairingAnswerTime - 0.001);
    EXPECT_TRUE(answers().empty());
    EXPECT_TRUE(live.pairing.get());
}

struct AnswerCase {
    const char* what;
    std::optional<bool> pair;  // none: the user never answers
    double after;              // s from the request
    PairingAnswer sent;
    // Empty when the pairing was accepted, as the user is then told nothing.
    std::optional<PairingOutcome> told;
};

class AnswerTest : public PairingPromptTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, TheAnswerGoesToTheAgentOnceAndTheUserIsToldWhatCameOfIt) {
    const AnswerCase& c = GetParam();
    const auto id = request("Ada's Watch");
    wait(c.after);
    if (c.pair) answer(*c.pair);
    // Whatever comes later (the timeout, a second answer) changes nothing.
    wait(kPairingAnswerTime * 2);
    answer(true);
    // Comparing the whole list shows both that the right answer went out and that nothing followed
    // it.
    EXPECT_EQ(answers(), (Answers{{id, c.sent}}));
    EXPECT_FALSE(live.pairing.get());
    if (c.told) {
        EXPECT_EQ(live.pairingNote.get(), (PairingNote{"Ada's Watch", *c.told}));
    } else {
        EXPECT_FALSE(live.pairingNote.get());
    }
}

// The two rows around the limit differ by a millisecond. At kPairingAnswerTime - 0.001 the user's
// answer still counts; at kPairingAnswerTime the timeout has run during the wait, so the answer
// after it is ignored and noAnswer stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerTest,
    ::testing::Values(AnswerCase{"pair", true, 3, PairingAnswer::pair, std::nullopt},
                      AnswerCase{"pairJustInTime", true, kPairingAnswerTime - 0.001, PairingAnswer::pair, std::nullopt},
                      AnswerCase{"dontPair", false, 3, PairingAnswer::refuse, PairingOutcome::refused},
                      AnswerCase{"noAnswer", std::nullopt, 0, PairingAnswer::noAnswer, PairingOutcome::noAnswer},
                      AnswerCase{"pairTooLate", true, kPairingAnswerTime, PairingAnswer::noAnswer,
                                 PairingOutcome::noAnswer}),
    [](const ::testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.what); });

TEST_F(PairingPromptTest, ARefusalOrATimeoutShowsTheNotPairedToast) {
    request("Ada's Watch");
    answer(false);
    EXPECT_EQ(live.toast.get(), Toast::notPaired);
    // Lets the first toast run out, so that the check at the end can only be met by a second one.
    wait(Live::kToastDuration);
    request("Ada's Watch");
    EXPECT_FALSE(live.pairingNote.get()) << "a new request replaces what was told of the last";
    wait(kPairingAnswerTime);
    EXPECT_EQ(live.toast.get(), Toast::notPaired);
}

TEST_F(PairingPromptTest, AWithdrawnRequestGoesUnansweredAndIsTold) {
    request("Ada's Watch");
    wait(5);
    system([this] { platform.pairingAgent.cancel(); });
    EXPECT_FALSE(live.pairing.get());
    EXPECT_EQ(live.pairingNote.get(), (PairingNote{"Ada's Watch", PairingOutcome::cancelled}));
    // Passes the moment the withdrawn request would have timed out, to show that its timer no
    // longer sends anything.
    wait(kPairingAnswerTime);
    answer(true);
    EXPECT_TRUE(answers().empty());
}

TEST_F(PairingPromptTest, ASecondRequestRefusesTheFirstAndWaitsAFullTimeOfItsOwn) {
    const auto first = request("Ada's Watch");
    wait(20);
    const auto second = request("Bo's Watch");
    EXPECT_EQ(answers(), (Answers{{first, PairingAnswer::noAnswer}}));
    // If T is the answer time, this ends at 20 + T - 1 = T + 19 s after the first request, 19 s
    // past the first one's limit. A timer left over from the first would have closed the second
    // question by now.
    wait(kPairingAnswerTime - 1);
    ASSERT_TRUE(live.pairing.get());
    EXPECT_EQ(live.pairing.get()->device, "Bo's Watch");
    answer(true);
    EXPECT_EQ(answers().back(), (std::pair{second, PairingAnswer::pair}));
}

TEST_F(PairingPromptTest, APasskeyToCompareIsShownWithSixDigits) {
    request("Ada's Watch", 42);
    // A passkey is a number, so its leading zeros have to be put back for the user to compare it
    // digit by digit: 42 becomes 000042.
    ASSERT_TRUE(live.pairing.get());
    EXPECT_EQ(codeLine(*live.pairing.get()), "Pair only if Ada's Watch shows 000042");
}

TEST_F(PairingPromptTest, ACodeToTypeIsShownWithoutAQuestionAndGoesQuietly) {
    system([this] { platform.pairingAgent.showCode("Ada's Watch", "123456"); });
    ASSERT_TRUE(live.pairing.get());
    EXPECT_FALSE(live.pairing.get()->asks);
    EXPECT_EQ(questionLine(*live.pairing.get()), "Type 123456 on Ada's Watch to pair");
    answer(true);
    EXPECT_TRUE(live.pairing.get()) << "there is nothing to answer";
    // The same call that leaves a cancelled note after a real request leaves none here, since the
    // user was not asked anything.
    system([this] { platform.pairingAgent.cancel(); });
    EXPECT_FALSE(live.pairing.get());
    EXPECT_FALSE(live.pairingNote.get());
    EXPECT_TRUE(answers().empty());
}

TEST_F(PairingPromptTest, ARequestTheAgentCannotServeIsToldWithWhatToDo) {
    system([this] { platform.pairingAgent.refuse("Old Keyboard"); });
    // There is no question to answer in this case; the note alone carries the message.
    ASSERT_TRUE(live.pairingNote.get());
    EXPECT_EQ(noteLine(*live.pairingNote.get()),
              "Not paired with Old Keyboard: it asks for a PIN, which Velmora cannot give. Pair it in your "
              "desktop's Bluetooth settings");
}

TEST_F(PairingPromptTest, AStreamingWatchClearsWhatWasToldOfAFailedPairing) {
    request("Ada's Watch");
    answer(false);
    // Only the change to live clears the note; another phase leaves it in place.
    live.phase = Phase::paused;
    EXPECT_TRUE(live.pairingNote.get());
    live.phase = Phase::live;
    EXPECT_FALSE(live.pairingNote.get());
}

}  // namespace
}  // namespace velmora::test
