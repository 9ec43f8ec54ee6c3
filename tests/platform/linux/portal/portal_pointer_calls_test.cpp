// Pointer calls to the portal go out one at a time, in order, motions coalescing while waiting.
#include <linux/input-event-codes.h>

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/portal/portal_pointer_calls.hpp"

namespace velmora::linux_platform {
namespace {

// Carries no data; its place in a list of steps says when the reply arrives.
struct Answer {};
using Step = std::variant<PortalPointerCall, Answer>;

// Stream and y stay fixed, so x alone tells one motion from another in the expected lists.
PortalPointerCall motion(double x) { return PortalMotion{{7, {x, 10}}}; }
PortalPointerCall press(std::int32_t code = BTN_LEFT) { return PortalButton{code, true}; }
PortalPointerCall release(std::int32_t code = BTN_LEFT) { return PortalButton{code, false}; }
PortalPointerCall wheel(std::int32_t steps) { return PortalWheel{steps}; }

// What goes out, in order, for `steps`: each Answer is the reply to the call out.
std::vector<PortalPointerCall> sent(PortalPointerCalls& calls, const std::vector<Step>& steps) {
    std::vector<PortalPointerCall> out;
    for (const Step& step : steps) {
        // Both calls return what must be sent now, if anything: add when no call is out, answered
        // when one is waiting. An empty result means that nothing goes out at this step.
        const auto next = std::holds_alternative<Answer>(step) ? calls.answered()
                                                               : calls.add(std::get<PortalPointerCall>(step));
        if (next) out.push_back(*next);
    }
    return out;
}

// A new motion replaces a waiting one only if that is the last in the queue. With motion 1 out and
// 2, press, 3, 4 added, 4 replaces 3, but 2 stays because the press stands between them; the
// answers then release 2, press and 4.
TEST(PortalPointerCalls, OneCallIsOutAtATimeAndButtonsAndWheelStepsKeepTheirOrder) {
    const Answer a;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<PortalPointerCall> expected;
    };
    const Case cases[] = {
        {"idle: each call goes out at once", {motion(1), a, press(), a, release(), a},
         {motion(1), press(), release()}},
        {"a click while a motion is out: all wait their turn",
         {motion(1), press(), motion(2), release(), motion(3), a, a, a, a},
         {motion(1), press(), motion(2), release(), motion(3)}},
        {"waiting motions: only the newest goes", {motion(1), motion(2), motion(3), motion(4), a, a},
         {motion(1), motion(4)}},
        {"a motion before a button is kept: the button lands where it was",
         {motion(1), motion(2), press(), motion(3), motion(4), a, a, a, a},
         {motion(1), motion(2), press(), motion(4)}},
        {"wheel steps and right clicks are never merged",
         {motion(1), wheel(2), wheel(2), press(BTN_RIGHT), release(BTN_RIGHT), a, a, a, a, a},
         {motion(1), wheel(2), wheel(2), press(BTN_RIGHT), release(BTN_RIGHT)}},
        {"nothing out after the last answer: the next goes at once",
         {press(), a, a, release()}, {press(), release()}},
        {"nothing goes without its answer", {press(), release(), motion(1)}, {press()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh queue for each case, since some end with a call still unanswered, which would
        // hold up the next case.
        PortalPointerCalls calls;
        EXPECT_EQ(sent(calls, c.steps), c.expected);
    }
}

TEST(PortalPointerCalls, ANewSessionForgetsWhatWaitedAndWhatWasOut) {
    PortalPointerCalls calls;
    ASSERT_TRUE(calls.add(press()));
    // Has to wait, as the press is still out; now there is one call out and one waiting for clear
    // to forget.
    EXPECT_FALSE(calls.add(release()));
    calls.clear();
    // Goes out at once though the press was never answered, which shows that clear also forgot the
    // call that was out.
    EXPECT_EQ(calls.add(motion(5)), motion(5));
    // Had the release outlived clear, this answer would send it into the new session.
    EXPECT_EQ(calls.answered(), std::nullopt);
}

}  // namespace
}  // namespace velmora::linux_platform
