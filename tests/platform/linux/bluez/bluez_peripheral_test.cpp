/*
 * Drives the peripheral against a fake bluetoothd on a private bus and checks both ends: what the
 * daemon holds or has printed, and what the delegate was told. The peripheral and its delegate run
 * on the queue, while the test body steers the daemon and the clock and polls for the outcome. A
 * powered-on report makes the delegate rebuild its service and advertise, so tests wait for
 * registered() before they write. Time stands still until a test moves it, and settle() lets the
 * loop see the change before a test asserts that nothing happened. Teardown goes through stop(),
 * which ends the queue before the objects it calls into.
 */
#include "platform/linux/bluez/bluez_peripheral.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/base/event_loop_queue.hpp"
#include "support/private_bus.hpp"

namespace velmora::linux_platform {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::PrivateBus;
using test::PrivateBusOptions;
using test::waitUntil;
using Bytes = std::vector<std::uint8_t>;

// Compared as spelled here with what the fake daemon reports, so the upper case has to match there
// too.
constexpr char kServiceUuid[] = "6B1E0001-9F4C-4C2A-9B8E-3D2A1C0F5E01";
constexpr char kPacketUuid[] = "6B1E0002-9F4C-4C2A-9B8E-3D2A1C0F5E01";
constexpr char kNotifyUuid[] = "6B1E0003-9F4C-4C2A-9B8E-3D2A1C0F5E01";
// Ten bytes long; the expected scan response below spells out that length and the bytes in hex, so
// a new name has to be changed in both places.
constexpr char kLocalName[] = "Study Desk";
constexpr char kWatchA[] = "/org/bluez/hci0/dev_00_00_5E_00_53_0A";
constexpr char kWatchB[] = "/org/bluez/hci0/dev_00_00_5E_00_53_0B";
// The default for the packet characteristic. Tests that look at the reply to a write pass
// propertyWrite alone instead.
constexpr std::uint8_t kStreamingProperties = propertyWrite | propertyWriteWithoutResponse;

// Atomic because the test sets the time while the queue's side reads it. Nothing advances it by
// itself, so pauses and holds end at exact instants and no test sleeps through them.
class ManualClock final : public Clock {
public:
    double now() const override { return now_.load(); }
    void set(double t) { now_.store(t); }

private:
    // The instants written in the tests, such as 100.5 or 101.0, count from this start.
    std::atomic<double> now_{100.0};
};

// Equality covers the central and the bytes, but a failure prints just the length, so two values
// of equal length look the same in the message.
struct Delivered {
    std::string central;
    Bytes value;
    friend bool operator==(const Delivered&, const Delivered&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Delivered& d) {
        return out << d.central << " wrote " << d.value.size() << " bytes";
    }
};

// Plays the receiver: on every powered-on report it rebuilds the service and starts
// advertising, and it answers every batch. Called on the queue; read from the test.
class RecordingDelegate final : public PeripheralDelegate {
public:
    RecordingDelegate(Peripheral& peripheral, std::uint8_t packetProperties)
        : peripheral_(peripheral), packetProperties_(packetProperties) {}

    void peripheralStateChanged(ManagerState state) override {
        {
            // The lock ends before the peripheral is called below: the mutex is not recursive, so
            // a call that came back into this delegate would deadlock if it were still held.
            const std::scoped_lock lock(mutex_);
            // Kept as numbers so that tests can list whole histories: 0 is unknown, 2 unsupported,
            // 3 unauthorized, 4 follows a power-off and 5 is powered on. 1 shows up on the way to
            // another state.
            states_.push_back(static_cast<int>(state));
        }
        if (state != ManagerState::poweredOn) return;
        // A second powered-on report would otherwise add the service on top of the earlier one,
        // and the tests expect a single service per application.
        peripheral_.removeAllServices();
        peripheral_.addService({kServiceUuid,
                                true,
                                {{kPacketUuid, packetProperties_, permissionWriteable},
                                 {kNotifyUuid, propertyNotify, permissionReadable}}});
        peripheral_.startAdvertising({kServiceUuid}, kLocalName);
    }

    void centralUnsubscribed(const std::string& central) override {
        const std::scoped_lock lock(mutex_);
        unsubscribed_.push_back(central);
    }

    void writeRequestsReceived(const std::vector<WriteRequest>& batch) override {
        {
            // Both lists grow under one lock, so a test that has seen the write in delivered()
            // also finds its batch size.
            const std::scoped_lock lock(mutex_);
            for (const auto& request : batch) delivered_.push_back({request.central, *request.value});
            batchSizes_.push_back(batch.size());
        }
        // Comes after the recording, so once the daemon holds a reply the write is already in
        // delivered() and needs no further wait. The first request stands for the whole batch.
        peripheral_.respond(batch.front());
    }

    // Like the readers below, returns a copy made under the lock, so the test can compare it while
    // the queue goes on appending.
    std::vector<int> states() const {
        const std::scoped_lock lock(mutex_);
        return states_;
    }
    std::vector<std::string> unsubscribed() const {
        const std::scoped_lock lock(mutex_);
        return unsubscribed_;
    }
    std::vector<Delivered> delivered() const {
        const std::scoped_lock lock(mutex_);
        return delivered_;
    }
    std::vector<std::size_t> batchSizes() const {
        const std::scoped_lock lock(mutex_);
        return batchSizes_;
    }

private:
    Peripheral& peripheral_;
    const std::uint8_t packetProperties_;
    // Guards the four lists below; mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<int> states_;
    std::vector<std::string> unsubscribed_;
    std::vector<Delivered> delivered_;
    std::vector<std::size_t> batchSizes_;
};

std::string describe(const std::vector<int>& states) {
    std::ostringstream out;
    for (const int state : states) out << state << ' ';
    return out.str();
}

// The flags byte of advertising data given as hex, or -1 when it has none.
int advertisedFlags(const std::string& hex) {
    std::vector<int> bytes;
    // Two hex digits make a byte; an odd digit at the end is left out.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    // Each structure is a length byte, a type byte and data, and the length counts the type and
    // the data, so the next one starts at length + 1. With 020106 the first length is 2 and the
    // type 1, so the result is 6. A zero length still moves on by one byte, so the loop ends on
    // malformed data too.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += static_cast<std::size_t>(bytes[i]) + 1) {
        if (bytes[i] == 2 && bytes[i + 1] == 0x01 && i + 2 < bytes.size()) return bytes[i + 2];
    }
    return -1;
}

// The error name a call ends with, or nothing when it succeeds.
std::optional<std::string> errorOf(const std::function<void()>& call) {
    // A timeout is an sdbus::Error as well and yields its own name, so comparing with one expected
    // name also catches a call that got no answer. Other exceptions pass through.
    try {
        call();
        return std::nullopt;
    } catch (const sdbus::Error& e) {
        return e.getName();
    }
}

class BluezPeripheralTest : public ::testing::Test {
protected:
    // The bus comes first because the peripheral looks for it as soon as it starts. Tests that
    // must prepare the daemon before the first registration build bus_ themselves and then call
    // startPeripheral().
    void start(PrivateBusOptions busOptions = {}, BluezPeripheralOptions options = {},
               std::uint8_t packetProperties = kStreamingProperties) {
        bus_ = std::make_unique<PrivateBus>(busOptions);
        startPeripheral(options, packetProperties);
    }

    void startPeripheral(BluezPeripheralOptions options = {},
                         std::uint8_t packetProperties = kStreamingProperties) {
        // Built in order of dependence: the peripheral refers to the queue and the clock, the
        // delegate to the peripheral.
        queue_ = std::make_unique<EventLoopQueue>();
        peripheral_ = std::make_unique<BluezPeripheral>(*queue_, clock_, options);
        delegate_ = std::make_unique<RecordingDelegate>(*peripheral_, packetProperties);
        // Posted, so this may return before a state has been reported; callers wait with
        // statesBecome() or registered().
        queue_->post([this] { peripheral_->start(*delegate_); });
    }

    // The fake daemon has printed a line holding `text` exactly `times` times.
    bool printedTimes(const std::string& text, std::size_t times) {
        // Succeeds at the first moment the count matches, so a surplus line printed later goes
        // unnoticed here. Where that matters, tests read the count again after a later event.
        return waitUntil([&] { return bus_->printedCount(text) == times; });
    }

    // Moves the peripheral's clock on and lets its loop look at it.
    void advanceTo(double t) {
        // Set before settling, so that the rounds of the loop which follow already read the new
        // time.
        clock_.set(t);
        settle();
    }
    // Returns once the queue has gone round its loop twice, so whatever was due then
    // has been sent.
    void settle() {
        // The second task is posted once the first has been seen to run; posted together, both
        // could be taken in a single round.
        for (int round = 0; round < 2; ++round) {
            std::atomic<bool> ran = false;
            queue_->post([&ran] { ran = true; });
            // A failed ASSERT leaves just this helper. The calling test is marked as failed but
            // carries on.
            ASSERT_TRUE(waitUntil([&] { return ran.load(); }));
        }
    }

    // The queue goes first: its event source calls into the peripheral.
    void stop() {
        // The bus goes last, so the peripheral is destroyed while its daemon is still there.
        queue_.reset();
        peripheral_.reset();
        delegate_.reset();
        bus_.reset();
    }
    // Some tests have called stop() by now; resetting empty pointers does nothing, so the second
    // call is harmless.
    void TearDown() override { stop(); }

    ::testing::AssertionResult statesBecome(const std::vector<int>& expected) {
        // Compares the whole history, not the latest state, so a skipped, repeated or extra report
        // fails. Tests extend the list step by step, since a history that has already grown past
        // the expected one no longer matches.
        if (waitUntil([&] { return delegate_->states() == expected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "states reported: " << describe(delegate_->states())
                                             << "; expected: " << describe(expected);
    }

    // The fake daemon holds exactly one application and one advertisement, after
    // `registrations` successful RegisterApplication calls in all.
    bool registered(int registrations = 1) {
        // The running count is what tells a new registration from the previous one: after a power
        // cycle, one application and one advertisement could still be the old pair. The count
        // outlives a restart of the daemon but begins again when the whole bus is started anew.
        return waitUntil([&] {
            const json held = bus_->snapshot();
            return held["applications"].size() == 1 && held["advertisements"].size() == 1 &&
                   held["counts"]["registerApplication"] == registrations;
        });
    }

    bool deliveredCount(std::size_t count) {
        // Exact, so a write that should have been dropped makes the count overshoot and the wait
        // fail.
        return waitUntil([&] { return delegate_->delivered().size() == count; });
    }

    // The registered characteristic with `uuid`.
    json characteristic(const std::string& uuid) {
        // Looks in the first service of the first application, so registered() must have held
        // before. An unknown uuid gives a null value, which then fails the caller's comparison.
        const json held = bus_->snapshot();
        for (const auto& c : held["applications"][0]["services"][0]["characteristics"]) {
            if (c["uuid"] == uuid) return c;
        }
        return json();
    }

    // Left to itself, destruction would run in reverse order and take the delegate and the
    // peripheral before the queue; TearDown() avoids that. The clock is declared first and so
    // outlives the peripheral that refers to it.
    ManualClock clock_;
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<EventLoopQueue> queue_;
    std::unique_ptr<BluezPeripheral> peripheral_;
    std::unique_ptr<RecordingDelegate> delegate_;
};

TEST_F(BluezPeripheralTest, RegistersTheServiceWithFlagsFromItsPropertiesAndTheNamedAdvertisement) {
    // Secure mode adds encrypt-write beside the two write flags, but puts encrypt-notify in the
    // place of notify. The packet flags are a set because their order does not matter.
    struct Case {
        bool secure;
        std::set<std::string> packetFlags;
        std::string notifyFlag;
    };
    const Case cases[] = {
        {false, {"write-without-response", "write"}, "notify"},
        {true, {"write-without-response", "write", "encrypt-write"}, "encrypt-notify"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secure ? "secure" : "open");
        start({}, {.secure = c.secure, .adapter = std::nullopt});
        ASSERT_TRUE(statesBecome({5}));
        ASSERT_TRUE(registered());

        const json held = bus_->snapshot();
        const json& application = held["applications"][0];
        ASSERT_EQ(application["services"].size(), 1u);
        const json& service = application["services"][0];
        EXPECT_EQ(service["uuid"], kServiceUuid);
        EXPECT_EQ(service["primary"], true);
        EXPECT_EQ(service["characteristics"].size(), 2u);
        EXPECT_EQ(characteristic(kPacketUuid)["flags"].get<std::set<std::string>>(), c.packetFlags);
        EXPECT_EQ(characteristic(kNotifyUuid)["flags"], json::array({c.notifyFlag}));

        const json& advertisement = held["advertisements"][0];
        EXPECT_EQ(advertisement["type"], "peripheral");
        EXPECT_EQ(advertisement["serviceUUIDs"], json::array({kServiceUuid}));
        EXPECT_EQ(advertisement["localName"], kLocalName);
        // Both must come from the same bus connection.
        EXPECT_EQ(advertisement["owner"], application["owner"]);
        // The adapter is not discoverable, yet centrals that look for discoverable
        // devices see us.
        EXPECT_EQ(advertisement["discoverable"], true);
        const int flags = advertisedFlags(advertisement["advertisingData"]);
        EXPECT_NE(flags, -1) << advertisement.dump();
        // Tests the one bit, so other flags may be set beside it. The -1 for missing flags has
        // this bit set too, which is why it is ruled out separately above.
        EXPECT_TRUE(flags & 0x02) << "LE General Discoverable missing: " << flags;
        // The whole name, marked complete, in the scan response.
        EXPECT_EQ(advertisement["scanResponse"], "0b09" + std::string("5374756479204465736b"));
        // Without this the next start() would replace bus_ while the old queue is still running
        // against it.
        stop();
    }
}

TEST_F(BluezPeripheralTest, ReportsPowerAdapterAndDaemonChangesAndRegistersAgainEachTime) {
    start();
    ASSERT_TRUE(statesBecome({5}));
    ASSERT_TRUE(registered(1));

    // The delegate registers on 5 alone, so the second registration can only follow the report
    // that power is back.
    bus_->setPowered(false);
    ASSERT_TRUE(statesBecome({5, 4}));
    bus_->setPowered(true);
    ASSERT_TRUE(statesBecome({5, 4, 5}));
    ASSERT_TRUE(registered(2));

    // The adapter goes in two steps, its LE managers first, as bluetoothd takes it down
    // (going, not without LE), and comes back in two, advertising last.
    bus_->removeAdapter();
    ASSERT_TRUE(statesBecome({5, 4, 5, 1, 2}));
    EXPECT_TRUE(bus_->snapshot()["applications"].empty());
    bus_->addAdapter();
    ASSERT_TRUE(statesBecome({5, 4, 5, 1, 2, 1, 5}));
    ASSERT_TRUE(registered(3));

    // The restarted daemon must show another owner, which proves that the last registration went
    // to the new one.
    const json before = bus_->snapshot()["owner"];
    bus_->restart();
    ASSERT_TRUE(statesBecome({5, 4, 5, 1, 2, 1, 5, 0, 1, 5}));
    // The fourth in all: at the start, after the power cycle, after the adapter's return and after
    // the restart.
    ASSERT_TRUE(registered(4));

    const json held = bus_->snapshot();
    EXPECT_NE(held["owner"], before);
    // Only the power cycle left a registration to take back first; nothing was refused.
    EXPECT_EQ(held["counts"], (json{{"registerApplication", 4},
                                    {"unregisterApplication", 1},
                                    {"registerAdvertisement", 4},
                                    {"unregisterAdvertisement", 1}}));
    EXPECT_FALSE(bus_->printed("refused"));
}

TEST_F(BluezPeripheralTest, ReportsUnknownWhileBluetoothdIsAbsent) {
    start({.startBluetoothd = false});
    ASSERT_TRUE(statesBecome({0}));
    bus_->startBluetoothd();
    // The daemon's arrival is reported as 1 and then 5, and the service is registered on the 5.
    ASSERT_TRUE(statesBecome({0, 1, 5}));
    ASSERT_TRUE(registered());
    bus_->stopBluetoothd();
    EXPECT_TRUE(statesBecome({0, 1, 5, 0}));
}

// A daemon that may not be reached is told apart from one that is absent: the single report is 3,
// where the absent daemon above gives 0.
TEST_F(BluezPeripheralTest, ReportsUnauthorizedWhenTheBusDeniesAccessToBluetoothd) {
    start({.denyBluez = true});
    EXPECT_TRUE(statesBecome({3}));
}

TEST_F(BluezPeripheralTest, ReportsUnknownWithoutASystemBusAndKeepsRunning) {
    const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus", 1);
    // No bus_ exists in this test, so the helpers that read it cannot be used here.
    startPeripheral();
    // EXPECT instead of ASSERT, here and below, because a failure must not skip the restoring of
    // the environment at the end.
    EXPECT_TRUE(statesBecome({0}));

    std::atomic<bool> done = false;
    // With no connection, these calls have to return without throwing or blocking. The flag is set
    // last, so it shows that the queue got through the whole list, including an answer to a
    // request that was not received.
    queue_->post([this, &done] {
        peripheral_->removeAllServices();
        peripheral_->addService({kServiceUuid, true, {}});
        peripheral_->startAdvertising({kServiceUuid}, kLocalName);
        peripheral_->respond({Bytes{}, kWatchA, 1});
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    // The environment belongs to the whole process, so later tests would inherit the dead address.
    // A variable that was unset before is removed again, not left empty.
    if (previous) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", previous->c_str(), 1);
    } else {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

TEST_F(BluezPeripheralTest, ReportsUnknownWhenTheSystemBusGoesAwayAndRegistersAgainWhenItIsBack) {
    start();
    ASSERT_TRUE(statesBecome({5}));
    bus_->stopBus();
    ASSERT_TRUE(statesBecome({5, 0}));
    bus_->startBus();
    // Tried again only once the pause has passed on the peripheral's clock.
    advanceTo(100.5);
    EXPECT_TRUE(bus_->snapshot()["applications"].empty());
    // The bus was lost at 100.0 and the pause is one second, so 100.5 is too early and 101.0 is
    // due.
    advanceTo(101.0);
    ASSERT_TRUE(statesBecome({5, 0, 1, 5}));
    // One again, not two: the daemon came up afresh with the bus and started counting anew.
    EXPECT_TRUE(registered(1));

    // A second loss is followed the same way.
    bus_->stopBus();
    ASSERT_TRUE(statesBecome({5, 0, 1, 5, 0}));
    bus_->startBus();
    // Lost at 101.0 and due at 102.0. The pause is one second again, not doubled, because the
    // connection had been restored in between.
    advanceTo(102.0);
    ASSERT_TRUE(statesBecome({5, 0, 1, 5, 0, 1, 5}));
    EXPECT_TRUE(registered(1));
}

TEST_F(BluezPeripheralTest, AWriteArrivesAsABatchOfOneFromItsDevice) {
    start();
    ASSERT_TRUE(registered());
    bus_->write(kWatchA, {0x00, 0x01, 0x02});
    ASSERT_TRUE(deliveredCount(1));
    EXPECT_EQ(delegate_->delivered()[0], (Delivered{kWatchA, {0x00, 0x01, 0x02}}));
    EXPECT_EQ(delegate_->batchSizes(), std::vector<std::size_t>{1});
}

TEST_F(BluezPeripheralTest, AWriteThatWantsAnAnswerIsAnsweredWhenTheReceiverResponds) {
    start({}, {}, propertyWrite);
    ASSERT_TRUE(registered());
    // An empty result says that the request was sent, not that it was answered; the peripheral's
    // own answer turns up later in writeReplies.
    EXPECT_EQ(bus_->writeRequest(kWatchA, {0x07}), "");
    ASSERT_TRUE(waitUntil([&] { return !bus_->snapshot()["writeReplies"].empty(); }));
    EXPECT_EQ(bus_->snapshot()["writeReplies"], (json::array({{{"device", kWatchA}, {"error", ""}}})));
    EXPECT_EQ(delegate_->delivered(), (std::vector<Delivered>{{kWatchA, {0x07}}}));
}

TEST_F(BluezPeripheralTest, UnsubscribingAndDisconnectingEachEndACentralOnce) {
    start();
    ASSERT_TRUE(registered());
    EXPECT_EQ(bus_->subscribe(kWatchA), "");
    // StopNotify names no device, so the central has to write first for the peripheral to know
    // whom the departure concerns.
    bus_->write(kWatchA, {1});
    ASSERT_TRUE(deliveredCount(1));
    bus_->unsubscribe(kWatchA);
    ASSERT_TRUE(waitUntil([&] { return delegate_->unsubscribed().size() == 1; }));

    // An unpaired central that leaves while subscribed brings both StopNotify and
    // Connected false: one departure.
    EXPECT_EQ(bus_->subscribe(kWatchA), "");
    bus_->write(kWatchA, {2});
    ASSERT_TRUE(deliveredCount(2));
    bus_->setConnected(kWatchA, false);
    // The count runs over the whole test: one from the unsubscription above and one from this
    // departure.
    EXPECT_TRUE(printedTimes("StopNotify sent", 2));
    ASSERT_TRUE(waitUntil([&] { return delegate_->unsubscribed().size() == 2; }));

    // A device that never wrote ends nobody; the daemon's next write shows it was handled.
    bus_->setConnected(kWatchB, false);
    bus_->write(kWatchB, {3});
    ASSERT_TRUE(deliveredCount(3));
    // Read after B's write has come through, so a second report for A's single departure would be
    // in the list by now.
    EXPECT_EQ(delegate_->unsubscribed(), (std::vector<std::string>{kWatchA, kWatchA}));
}

TEST_F(BluezPeripheralTest, StopNotifyComesWithTheLastSubscriberAndAPairedCentralKeepsItsSubscription) {
    start();
    ASSERT_TRUE(registered());
    EXPECT_EQ(bus_->subscribe(kWatchA), "");
    EXPECT_EQ(bus_->subscribe(kWatchB), "");
    EXPECT_TRUE(printedTimes("StartNotify sent", 2));
    bus_->unsubscribe(kWatchB);
    // True for the moment only; the exact count of one at the end is what rules out a late line.
    EXPECT_EQ(bus_->printedCount("StopNotify sent"), 0u);

    // A paired central that leaves keeps its subscription: no StopNotify, only
    // Connected false, which still ends it.
    bus_->pair(kWatchA);
    bus_->write(kWatchA, {1});
    ASSERT_TRUE(deliveredCount(1));
    bus_->setConnected(kWatchA, false);
    ASSERT_TRUE(waitUntil([&] { return delegate_->unsubscribed().size() == 1; }));
    EXPECT_EQ(bus_->printedCount("StopNotify sent"), 0u);
    EXPECT_EQ(bus_->snapshot()["subscribers"], 1);

    // Back again, it streams without a new StartNotify, and its unsubscription is the
    // last one.
    bus_->setConnected(kWatchA, true);
    // Makes A a known writer again after its departure, so that the final unsubscription can name
    // it.
    bus_->write(kWatchA, {2});
    ASSERT_TRUE(deliveredCount(2));
    EXPECT_TRUE(printedTimes("StartNotify sent", 2));
    bus_->unsubscribe(kWatchA);
    ASSERT_TRUE(waitUntil([&] { return delegate_->unsubscribed().size() == 2; }));
    EXPECT_TRUE(printedTimes("StopNotify sent", 1));
    EXPECT_EQ(bus_->printedCount("StartNotify sent"), 2u);  // printed before the StopNotify, if at all
    EXPECT_EQ(delegate_->unsubscribed(), (std::vector<std::string>{kWatchA, kWatchA}));
}

TEST_F(BluezPeripheralTest, SecureModeLeadsACentralToPairAtItsSubscription) {
    start({}, {.secure = true, .adapter = std::nullopt});
    ASSERT_TRUE(registered());

    // Unpaired: the subscription, which always wants a response, is refused for want
    // of encryption, which is what makes a central pair; its writes without response
    // are dropped by the stack without a word, and a write request is refused.
    EXPECT_EQ(bus_->subscribe(kWatchA), "insufficient encryption");
    bus_->write(kWatchA, {1});
    EXPECT_EQ(bus_->writeRequest(kWatchA, {2}), "insufficient encryption");
    // The dropped write leaves no error with the sender, so the daemon's output is the one place
    // where it shows.
    EXPECT_TRUE(waitUntil([&] { return bus_->printed("dropped unencrypted write command"); }));

    bus_->pair(kWatchA);
    EXPECT_EQ(bus_->subscribe(kWatchA), "");
    bus_->write(kWatchA, {3});
    ASSERT_TRUE(deliveredCount(1));
    // Had either of the earlier writes got through, it would stand before {3}.
    EXPECT_EQ(delegate_->delivered(), (std::vector<Delivered>{{kWatchA, {3}}}));
}

TEST_F(BluezPeripheralTest, AnAdapterWithoutLowEnergyIsUnsupportedUntilOneWithItComes) {
    start();
    ASSERT_TRUE(statesBecome({5}));
    ASSERT_TRUE(registered());
    bus_->removeAdapter();
    bus_->addAdapter(false);
    // Waits for the daemon's line and then for the loop, so that a wrong report about the new
    // adapter would already be in the history when it is compared.
    ASSERT_TRUE(waitUntil([&] { return bus_->printed("adapter added without LE"); }));
    settle();
    EXPECT_TRUE(statesBecome({5, 1, 2}));
    EXPECT_TRUE(bus_->snapshot()["applications"].empty());

    bus_->removeAdapter();
    bus_->addAdapter(true);
    EXPECT_TRUE(statesBecome({5, 1, 2, 1, 5}));
    // The second in all; the adapter without LE added none.
    EXPECT_TRUE(registered(2));
}

TEST_F(BluezPeripheralTest, AnAdapterNotThereIsNamedOnceAndTheDefaultChoiceServes) {
    ::testing::internal::CaptureStderr();
    // Capturing starts before the peripheral exists, so a message from its very first look at the
    // adapters is caught.
    start({}, {.secure = false, .adapter = "hci7"});
    ASSERT_TRUE(registered());
    // Still not there once the adapter comes back: not said again.
    bus_->removeAdapter();
    bus_->addAdapter();
    ASSERT_TRUE(registered(2));
    // Ends the queue before the output is collected, so nothing is still writing to it.
    stop();
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string line = "velmora: there is no Bluetooth adapter hci7 (adapter=); using /org/bluez/hci0\n";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    // The first and the last occurrence are the same, hence there is exactly one.
    EXPECT_EQ(said.find(line), said.rfind(line)) << said;
}

TEST_F(BluezPeripheralTest, ANamedAdapterThatIsThereIsUsedWithoutAWord) {
    ::testing::internal::CaptureStderr();
    // The adapter is hci0, so this also shows that the name is matched without regard to case. A
    // failed match would print a line containing the word searched for below.
    start({}, {.secure = false, .adapter = "HCI0"});
    ASSERT_TRUE(registered());
    stop();
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("adapter"), std::string::npos);
}

TEST_F(BluezPeripheralTest, ARefusedRegistrationIsTriedAgainAfterPausesThatDouble) {
    // Built by hand, because the slots must be gone before the peripheral makes its first attempt.
    bus_ = std::make_unique<PrivateBus>();
    bus_->setAdvertisementSlots(0);
    clock_.set(100.0);
    startPeripheral();
    constexpr char kRefusal[] = "refused RegisterAdvertisement: Maximum advertisements reached";
    ASSERT_TRUE(waitUntil([&] { return bus_->printedCount(kRefusal) == 1; }));
    bus_->pingRegistrant();  // the pause runs from when the refusal was handled
    // The application is read back by the daemon on its own, after the refusal may have come.
    EXPECT_TRUE(waitUntil([&] { return bus_->snapshot()["applications"].size() == 1u; }));

    // Pauses of 1, 2 and 4 s from each refusal; nothing is tried before a pause ends.
    struct Step {
        double at;
        std::size_t refusals;
    };
    // Refused at 100.0, the next try is due at 101.0; refused there, the pause of 2 s leads to
    // 103.0, and the 4 s after that to 107.0. The steps just short of an instant must add no
    // refusal.
    const Step steps[] = {{100.9, 1}, {101.0, 2}, {102.9, 2}, {103.0, 3}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        advanceTo(step.at);
        EXPECT_TRUE(waitUntil([&] { return bus_->printedCount(kRefusal) == step.refusals; }));
        // Makes sure the refusal has been handled at this time before the clock moves on;
        // otherwise the next pause would start late. The count is then read again to catch a
        // surplus try after the first match.
        bus_->pingRegistrant();
        settle();
        EXPECT_EQ(bus_->printedCount(kRefusal), step.refusals);
    }

    // Another program frees a slot: the next try, 4 s on, succeeds.
    bus_->setAdvertisementSlots(1);
    advanceTo(106.9);
    EXPECT_TRUE(bus_->snapshot()["advertisements"].empty());
    advanceTo(107.0);
    // One successful RegisterApplication in all, so the retries concerned the advertisement alone.
    EXPECT_TRUE(registered());
}

TEST_F(BluezPeripheralTest, AFailedApplicationRegistrationIsTriedAgain) {
    bus_ = std::make_unique<PrivateBus>();
    bus_->failNext("RegisterApplication", "org.bluez.Error.Failed", "Failed to create entry in database");
    clock_.set(100.0);
    startPeripheral();
    ASSERT_TRUE(waitUntil([&] { return bus_->printed("refused RegisterApplication"); }));
    // Lets the refusal be handled while the clock still says 100.0, so that the retry falls due at
    // 101.0.
    bus_->pingRegistrant();
    advanceTo(101.0);
    EXPECT_TRUE(registered());
}

TEST_F(BluezPeripheralTest, AReleasedAdvertisementIsRegisteredAgainAfterAPause) {
    clock_.set(100.0);
    start();
    ASSERT_TRUE(registered());
    bus_->dropAdvertisements();
    bus_->pingRegistrant();
    settle();
    // The clock has not moved, so the pause cannot have passed and nothing may be registered yet.
    EXPECT_TRUE(bus_->snapshot()["advertisements"].empty());
    advanceTo(101.0);
    // Waits on the count, which tells the new registration from the one that was released.
    EXPECT_TRUE(waitUntil([&] { return bus_->snapshot()["counts"]["registerAdvertisement"] == 2; }));
    EXPECT_EQ(bus_->snapshot()["advertisements"].size(), 1u);
}

TEST_F(BluezPeripheralTest, CallsFromAnyoneButBluetoothdAreRefusedAndDeliverNothing) {
    start();
    ASSERT_TRUE(registered());
    const json application = bus_->snapshot()["applications"][0];
    // The peripheral's own bus name. The calls below come from the test's client connection, so
    // their sender is not the daemon.
    const std::string app = application["owner"];
    const std::string packet = characteristic(kPacketUuid)["path"];
    const std::string notify = characteristic(kNotifyUuid)["path"];
    constexpr char kRefused[] = "org.bluez.Error.NotPermitted";

    EXPECT_EQ(bus_->writeAsClient(app, packet, kWatchA, {0x05}), kRefused);
    const auto notifyProxy = sdbus::createProxy(bus_->client(), app, notify);
    EXPECT_EQ(errorOf([&] {
                  notifyProxy->callMethod("StopNotify")
                      .onInterface("org.bluez.GattCharacteristic1")
                      .withTimeout(5s);
              }),
              kRefused);
    const auto root = sdbus::createProxy(bus_->client(), app, application["path"].get<std::string>());
    EXPECT_EQ(errorOf([&] {
                  // Needed to give the call its result type; the contents are not looked at, as a
                  // refusal is expected.
                  std::map<sdbus::ObjectPath, std::map<std::string, std::map<std::string, sdbus::Variant>>> objects;
                  root->callMethod("GetManagedObjects")
                      .onInterface("org.freedesktop.DBus.ObjectManager")
                      .withTimeout(5s)
                      .storeResultsTo(objects);
              }),
              kRefused);

    // bluetoothd's own write is the only one delivered, and nobody was unsubscribed.
    bus_->write(kWatchB, {0x06});
    ASSERT_TRUE(deliveredCount(1));
    EXPECT_EQ(delegate_->delivered(), (std::vector<Delivered>{{kWatchB, {0x06}}}));
    EXPECT_TRUE(delegate_->unsubscribed().empty());
}

TEST_F(BluezPeripheralTest, ASecondCentralIsIgnoredWhileTheFirstStreams) {
    start();
    ASSERT_TRUE(registered());
    clock_.set(100.0);
    bus_->write(kWatchA, {1});
    ASSERT_TRUE(deliveredCount(1));

    clock_.set(101.0);
    bus_->write(kWatchB, {2});
    bus_->write(kWatchA, {3});
    // A's {3} was sent after B's {2}, so its arrival shows that B's write had been passed over.
    ASSERT_TRUE(deliveredCount(2));

    // A's last write at 101.0 holds the link for 1.5 s, until 102.5, so B may take over at 102.6.
    clock_.set(102.6);  // A has been silent for 1.6 s
    bus_->write(kWatchB, {4});
    ASSERT_TRUE(deliveredCount(3));
    clock_.set(102.7);
    // Just 0.1 s into B's hold, so it is dropped. At 102.8 that hold would still run, and it is
    // B's departure that lets {6} through.
    bus_->write(kWatchA, {5});
    bus_->setConnected(kWatchB, false);  // B goes away: A may take over at once
    ASSERT_TRUE(waitUntil([&] { return delegate_->unsubscribed().size() == 1; }));
    clock_.set(102.8);
    bus_->write(kWatchA, {6});
    ASSERT_TRUE(deliveredCount(4));

    EXPECT_EQ(delegate_->delivered(),
              (std::vector<Delivered>{{kWatchA, {1}}, {kWatchA, {3}}, {kWatchB, {4}}, {kWatchA, {6}}}));
}

TEST_F(BluezPeripheralTest, ASecondCentralsWriteThatWantsAnAnswerIsToldItIsNotPermitted) {
    start({}, {}, propertyWrite);
    ASSERT_TRUE(registered());
    clock_.set(100.0);
    EXPECT_EQ(bus_->writeRequest(kWatchA, {1}), "");
    clock_.set(100.5);
    // Within A's hold whether A's write is handled at 100.0 or 100.5, so no wait is needed in
    // between. The empty result again means sent; the refusal arrives as the reply.
    EXPECT_EQ(bus_->writeRequest(kWatchB, {2}), "");
    ASSERT_TRUE(waitUntil([&] { return bus_->snapshot()["writeReplies"].size() == 2; }));
    EXPECT_EQ(bus_->snapshot()["writeReplies"],
              (json::array({{{"device", kWatchA}, {"error", ""}},
                            {{"device", kWatchB}, {"error", "org.bluez.Error.NotPermitted"}}})));
    EXPECT_EQ(delegate_->delivered(), (std::vector<Delivered>{{kWatchA, {1}}}));
}

}  // namespace
}  // namespace velmora::linux_platform
