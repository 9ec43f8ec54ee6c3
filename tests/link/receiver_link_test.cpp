#include <gtest/gtest.h>

#include "support/receiver_fixture.hpp"

namespace velmora::test {
namespace {


class ReceiverLinkTest : public ReceiverFixture {};

constexpr const char* kAdvertisingLine = "Advertising. Open Sardune on your Apple Watch.\n";

TEST_F(ReceiverLinkTest, PowerOffPrintsAndPublishesTheStateAndChangesNothingElse) {
    receiver();
    EXPECT_EQ(live.bluetooth.get(), std::nullopt);
    std::vector<std::optional<ManagerState>> published;
    const Subscription watching = live.bluetooth.subscribe(
        [&](const std::optional<ManagerState>& state) { published.push_back(state); });
    published.clear();
    power(ManagerState::poweredOff);
    power(ManagerState::unauthorized);
    EXPECT_EQ(published, (std::vector<std::optional<ManagerState>>{ManagerState::poweredOff,
                                                                    ManagerState::unauthorized}));
    EXPECT_EQ(live.phase.get(), Phase::waiting);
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
    EXPECT_EQ(platform.peripheral.removals(), 2);
    ASSERT_EQ(platform.peripheral.services().size(), 1u);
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
    write(aim(0, 0));
    power(ManagerState::poweredOff);
    power(ManagerState::poweredOn);
    EXPECT_EQ(receiver().phase(), Phase::live);
}

TEST_F(ReceiverLinkTest, ABatchDispatchesEachValueInOrderAndAnswersOnce) {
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
    EXPECT_EQ(live.phase.get(), Phase::waiting);
    EXPECT_FALSE(live.toast.get());
    EXPECT_FALSE(live.watch.get());
    EXPECT_FALSE(receiver().watchInfo());
}

TEST_F(ReceiverLinkTest, UnsubscribeAfterAWatchWasSeenGoesIdleWithTheLostToastEachTime) {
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
    platform.input.clearRecord();
    platform.console.clear();
    unsubscribe();
    EXPECT_EQ(output(), "\ndrop\n\nwatch disconnected\n");
    ASSERT_EQ(mouse().size(), 2u);
    EXPECT_EQ(mouse()[0].type, MouseEventType::leftDragged);
    EXPECT_EQ(mouse()[1].type, MouseEventType::leftUp);
    EXPECT_FALSE(receiver().engine().dragging());
}

TEST_F(ReceiverLinkTest, SetPhaseChangesTheReceiverAtOnceAndLiveOneHopLater) {
    receiver();
    platform.serialQueue.post([&] {
        receiver().setPhase(Phase::paused, Toast::paused);
        EXPECT_EQ(receiver().phase(), Phase::paused);
        EXPECT_EQ(live.phase.get(), Phase::waiting);
    });
    platform.scheduler.runDue();
    EXPECT_EQ(live.phase.get(), Phase::paused);
    EXPECT_EQ(live.toast.get(), Toast::paused);
}

}  // namespace
}  // namespace velmora::test
