/*
 * Drives a receiver on a simulated platform through power changes, writes and unsubscribes, then
 * compares three records: the console text, the calls the peripheral and mouse received, and the
 * values published in Live. The receiver changes its own state inside a queue task and Live
 * follows in a later one, so checks on Live come after the queues have run. The last part streams
 * the same aim data through two separate sessions, one with its figures hidden, to show that
 * hiding delays the figures without altering them.
 */
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "support/receiver_fixture.hpp"

namespace velmora::test {
namespace {


class ReceiverLinkTest : public ReceiverFixture {};

// Ends with its newline, so that whole console transcripts can be built by joining it with other
// lines.
constexpr const char* kAdvertisingLine = "Advertising. Open Sardune on your Apple Watch.\n";

TEST_F(ReceiverLinkTest, PowerOffPrintsAndPublishesTheStateAndChangesNothingElse) {
    receiver();
    EXPECT_EQ(live.bluetooth.get(), std::nullopt);
    std::vector<std::optional<ManagerState>> published;
    const Subscription watching = live.bluetooth.subscribe(
        [&](const std::optional<ManagerState>& state) { published.push_back(state); });
    // Subscribing delivers the current value at once, here the empty state, so it is dropped
    // before the changes under test.
    published.clear();
    power(ManagerState::poweredOff);
    power(ManagerState::unauthorized);
    EXPECT_EQ(published, (std::vector<std::optional<ManagerState>>{ManagerState::poweredOff,
                                                                    ManagerState::unauthorized}));
    EXPECT_EQ(live.phase.get(), Phase::waiting);
    // The number printed is that of the state passed in: 4 for poweredOff, then 3 for
    // unauthorized, in the order of the calls.
    EXPECT_EQ(output(),
              "Bluetooth not ready (state 4). Turn it on / allow access.\n"
              "Bluetooth not ready (state 3). Turn it on / allow access.\n");
    EXPECT_TRUE(platform.peripheral.services().empty());
    EXPECT_TRUE(platform.peripheral.advertisements().empty());
}

TEST_F(ReceiverLinkTest, EveryPowerOnRebuildsTheServiceAndAdvertisesAgain) {
    power(ManagerState::poweredOn);
    power(ManagerState::poweredOff);
    power(ManagerState::poweredOn);
    EXPECT_EQ(output(), std::string(kAdvertisingLine) +
                            "Bluetooth not ready (state 4). Turn it on / allow access.\n" +
                            kAdvertisingLine);
    // Two power-ons give two removals and leave one service, so a rebuild replaces the service
    // instead of adding a second.
    EXPECT_EQ(platform.peripheral.removals(), 2);
    ASSERT_EQ(platform.peripheral.services().size(), 1u);
    // The three identifiers differ in the last digit of their first group: 1 for the service,
    // which is also the one advertised, then 2 and 3 for its entries.
    const ServiceDescription expected{
        "6B1E0001-9F4C-4C2A-9B8E-3D2A1C0F5E01",
        true,
        {{"6B1E0002-9F4C-4C2A-9B8E-3D2A1C0F5E01", 12, 2},
         {"6B1E0003-9F4C-4C2A-9B8E-3D2A1C0F5E01", 16, 1}}};
    EXPECT_EQ(platform.peripheral.services().front(), expected);
    const sim::SimPeripheral::Advertisement advertisement{{"6B1E0001-9F4C-4C2A-9B8E-3D2A1C0F5E01"},
                                                          "Replay Host"};
    EXPECT_EQ(platform.peripheral.advertisements(),
              (std::vector{advertisement, advertisement}));
}

TEST_F(ReceiverLinkTest, PowerChangesLeaveThePhaseAlone) {
    // The aim takes the phase from waiting to live, so a reset by either power change would show.
    write(aim(0, 0));
    power(ManagerState::poweredOff);
    power(ManagerState::poweredOn);
    EXPECT_EQ(receiver().phase(), Phase::live);
}

TEST_F(ReceiverLinkTest, ABatchDispatchesEachValueInOrderAndAnswersOnce) {
    // The middle request carries no value. It is passed over without ending the batch, so the
    // right click after it still arrives.
    writeRequests({click(), std::nullopt, rightClick()});
    EXPECT_EQ(output(), "\nclick\n\nright click\n");
    ASSERT_EQ(platform.peripheral.responses().size(), 1u);
    EXPECT_EQ(platform.peripheral.responses().front(),
              (sim::SimPeripheral::Response{"c1", 0}));
}

TEST_F(ReceiverLinkTest, AnEmptyBatchIsNotAnswered) {
    writeRequests({});
    EXPECT_TRUE(platform.peripheral.responses().empty());
    EXPECT_TRUE(platform.peripheral.latencyRequests().empty());
}

TEST_F(ReceiverLinkTest, LowLatencyIsAskedOnceInTheLifeOfTheProcess) {
    // Neither a repeat from the same watch nor a new watch after an unsubscribe asks again, so the
    // list stays at the first name.
    write(aim(0, 0), "watch-a");
    write(aim(0, 0), "watch-a");
    unsubscribe("watch-a");
    write(aim(0, 0), "watch-b");
    EXPECT_EQ(platform.peripheral.latencyRequests(), std::vector<std::string>{"watch-a"});
}

TEST_F(ReceiverLinkTest, UnsubscribeWhileWaitingOnlyClearsTheWatch) {
    write(info(R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"W"})"));
    platform.console.clear();
    unsubscribe();
    EXPECT_EQ(output(), "");
    // Watch info alone does not leave waiting. Had it done so, the unsubscribe would have ended in
    // idle, as the next test shows.
    EXPECT_EQ(live.phase.get(), Phase::waiting);
    EXPECT_FALSE(live.toast.get());
    EXPECT_FALSE(live.watch.get());
    EXPECT_FALSE(receiver().watchInfo());
}

TEST_F(ReceiverLinkTest, UnsubscribeAfterAWatchWasSeenGoesIdleWithTheLostToastEachTime) {
    // Idle is in the list on purpose: a disconnect that finds the phase already idle still prints
    // its line.
    for (const Phase before : {Phase::live, Phase::paused, Phase::idle}) {
        SCOPED_TRACE(name(before));
        onQueue([&] { receiver().setPhase(before); });
        platform.console.clear();
        unsubscribe();
        EXPECT_EQ(output(), "\nwatch disconnected\n");
        EXPECT_EQ(live.phase.get(), Phase::idle);
        EXPECT_EQ(live.toast.get(), Toast::lost);
    }
}

TEST_F(ReceiverLinkTest, UnsubscribeReleasesAHeldDragFirst) {
    write(aim(0, 0));
    write(grab(true));
    // Forgets the events of the grab, so that the two counted below come from the unsubscribe
    // alone.
    platform.input.clearRecord();
    platform.console.clear();
    unsubscribe();
    EXPECT_EQ(output(), "\ndrop\n\nwatch disconnected\n");
    ASSERT_EQ(mouse().size(), 2u);
    // The release is a last drag event followed by the button going up, and its "drop" line comes
    // before the disconnect line.
    EXPECT_EQ(mouse()[0].type, MouseEventType::leftDragged);
    EXPECT_EQ(mouse()[1].type, MouseEventType::leftUp);
    EXPECT_FALSE(receiver().engine().dragging());
}

TEST_F(ReceiverLinkTest, SetPhaseChangesTheReceiverAtOnceAndLiveOneHopLater) {
    receiver();
    // Both checks run inside the task that sets the phase. The receiver already reads paused
    // there, while Live still reads waiting because its update is a separate, later task.
    platform.serialQueue.post([&] {
        receiver().setPhase(Phase::paused, Toast::paused);
        EXPECT_EQ(receiver().phase(), Phase::paused);
        EXPECT_EQ(live.phase.get(), Phase::waiting);
    });
    platform.scheduler.runDue();
    EXPECT_EQ(live.phase.get(), Phase::paused);
    EXPECT_EQ(live.toast.get(), Toast::paused);
}

// One streaming session, with the live figures shown from the start or only from its
// last moment on, so that the two can be compared.
class FiguresSession : public ReceiverFixture {
public:
    // The test base class leaves this pure virtual. The empty body lets sessions be created as
    // plain objects, two within one test.
    void TestBody() override {}

    // Returns how many pointer, aim and rate writes reached Live before the end.
    int stream(bool hiddenUntilTheEnd) {
        if (hiddenUntilTheEnd) receiver().showFigures(false);
        int heard = 0;
        const Subscription pointer = live.pointer.subscribe([&](const Point&) { ++heard; });
        const Subscription aimLeft = live.aimLeft.subscribe([&](const double&) { ++heard; });
        const Subscription rate = live.rate.subscribe([&](const std::int64_t&) { ++heard; });
        // Drops the three deliveries made on subscribing, so that 0 really means no write reached
        // Live.
        heard = 0;
        // 1.5 s at 100 a second, along an arc, so that rates are measured and the pointer moves.
        for (int i = 0; i < 150; ++i) {
            write(aim(8 * std::cos(i * 0.04), 5 * std::sin(i * 0.04)));
            wait(0.01);
        }
        // Tells whether the mouse received events, which has to hold even while the figures are
        // hidden.
        moved = !mouse().empty();
        return heard;
    }
    void show() {
        receiver().showFigures(true);
        platform.scheduler.runDue();
    }

    // Read from outside the class, as is live, which the declaration below makes public.
    bool moved = false;
    using ReceiverFixture::live;
};

TEST(ReceiverFiguresTest, HiddenFiguresStayOnTheQueueAndTheLatestArriveOnceShown) {
    FiguresSession shown;
    FiguresSession hidden;
    EXPECT_GT(shown.stream(false), 0);
    EXPECT_EQ(hidden.stream(true), 0);
    EXPECT_TRUE(hidden.moved);

    hidden.show();
    // Exact equality works for these doubles because both sessions were fed identical input at
    // identical steps.
    EXPECT_EQ(hidden.live.pointer.get(), shown.live.pointer.get());
    EXPECT_EQ(hidden.live.aimLeft.get(), shown.live.aimLeft.get());
    EXPECT_EQ(hidden.live.aimUp.get(), shown.live.aimUp.get());
    EXPECT_EQ(hidden.live.rate.get(), shown.live.rate.get());
    // Guards the comparisons above: two sessions that had measured nothing would agree as well,
    // both with a rate of 0.
    EXPECT_NE(shown.live.rate.get(), 0);
    EXPECT_NE(shown.live.pointer.get(), (Point{0.5, 0.5}));
}

}  // namespace
}  // namespace velmora::test
