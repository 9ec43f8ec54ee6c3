/*
 * Checks the observable state in Live: its starting values, the stored pinned flag, the order in
 * which observers hear a write, and the timed clearing of toasts. Each test builds Live on a
 * simulated platform whose clock starts at 100 s, and moves that clock by hand where a toast has
 * to expire. Subscriptions last only as long as their handles, so the tests keep these in local
 * variables.
 */
#include "state/live.hpp"

#include <gtest/gtest.h>

#include "platform/sim/sim_platform.hpp"

namespace velmora {
namespace {

class LiveTest : public ::testing::Test {
protected:
    sim::SimPlatform platform{100};
};

TEST_F(LiveTest, StartsWithTheInitialValuesAndThePinnedPreference) {
    // Stored before Live is built, because Live takes the preference over at construction.
    platform.defaults.preload("pinned", true);
    Live live(platform.mainQueue, platform.defaults);
    EXPECT_EQ(live.phase.get(), Phase::waiting);
    EXPECT_FALSE(live.toast.get());
    EXPECT_FALSE(live.hovered.get());
    EXPECT_EQ(live.pointer.get(), (Point{0.5, 0.5}));
    EXPECT_EQ(live.rate.get(), 0);
    EXPECT_EQ(live.clicks.get(), 0);
    EXPECT_FALSE(live.watch.get());
    EXPECT_TRUE(live.pinned.get());
}

TEST_F(LiveTest, PinnedIsStoredOnEveryWriteAndReadBackAtTheNextLaunch) {
    {
        // This Live is gone at the end of the block, so the next one can learn the value only from
        // the store.
        Live live(platform.mainQueue, platform.defaults);
        EXPECT_FALSE(live.pinned.get());
        live.pinned = !live.pinned;
        live.pinned = true;
    }
    EXPECT_TRUE(platform.defaults.boolValue("pinned"));
    Live next(platform.mainQueue, platform.defaults);
    EXPECT_TRUE(next.pinned.get());
}

TEST_F(LiveTest, ObserversHearEveryWriteBeforeTheValueChangesEvenWhenEqual) {
    Live live(platform.mainQueue, platform.defaults);
    std::vector<std::string> heard;
    auto will = live.objectWillChange.connect([&] {
        heard.push_back("will rate=" + std::to_string(live.rate.get()));
    });
    auto stream = live.rate.subscribe([&](const std::int64_t& value) {
        heard.push_back("stream " + std::to_string(value) + " while " + std::to_string(live.rate.get()));
    });
    live.rate = 7;
    live.rate = 7;
    // Subscribing delivers the current 0 at once. On each write the object's observers come first,
    // then the field's stream, and both still read the old value; the second 7 is announced
    // although nothing changes.
    EXPECT_EQ(heard, (std::vector<std::string>{"stream 0 while 0", "will rate=0", "stream 7 while 0",
                                               "will rate=7", "stream 7 while 7"}));
}

TEST_F(LiveTest, AStreamEndsWhenItsHandleIsDropped) {
    Live live(platform.mainQueue, platform.defaults);
    int calls = 0;
    {
        auto handle = live.phase.subscribe([&](const Phase&) { ++calls; });
        live.phase = Phase::live;
    }
    live.phase = Phase::idle;
    EXPECT_EQ(calls, 2);  // the current value at once, then one change
}

TEST_F(LiveTest, ANewerToastReplacesTheOldAndRestartsTheClear) {
    Live live(platform.mainQueue, platform.defaults);
    int notified = 0;
    auto stream = live.toast.subscribe([&](const std::optional<Toast>&) { ++notified; });
    live.showToast(Toast::connected);
    // The first toast would clear at 101.8. The second, shown at 101, moves that to 102.8, so it
    // must still stand at 102.79.
    platform.scheduler.advanceTo(101);
    live.showToast(Toast::centered);
    EXPECT_EQ(live.toast.get(), Toast::centered);
    platform.scheduler.advanceTo(102.79);
    EXPECT_EQ(live.toast.get(), Toast::centered);  // not cleared 1.8 s after the first
    platform.scheduler.advanceTo(102.8);
    EXPECT_FALSE(live.toast.get());
    EXPECT_EQ(notified, 4);  // current, two shows, one clear
}

TEST_F(LiveTest, TheSameToastAgainStillNotifiesAndRestartsTheClear) {
    Live live(platform.mainQueue, platform.defaults);
    live.showToast(Toast::lost);
    platform.scheduler.advanceTo(101.5);
    // Subscribed after the first show, so the three calls are the current toast, the repeated show
    // and the clear at 101.5 + 1.8 = 103.3.
    int notified = 0;
    auto stream = live.toast.subscribe([&](const std::optional<Toast>&) { ++notified; });
    live.showToast(Toast::lost);
    platform.scheduler.advanceTo(103.2);
    EXPECT_EQ(live.toast.get(), Toast::lost);
    platform.scheduler.advanceTo(103.3);
    EXPECT_FALSE(live.toast.get());
    EXPECT_EQ(notified, 3);
}

}  // namespace
}  // namespace velmora
