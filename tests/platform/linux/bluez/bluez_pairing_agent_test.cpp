/*
 * Tests the pairing agent over a private D-Bus bus, with the fixture in the place of bluetoothd
 * and a recording delegate in the place of the user interface. A call from the fixture reaches the
 * agent on the event loop queue, where the delegate notes what it is told; answers are posted to
 * that same queue, and the agent's reply returns to the fixture's connection. That connection
 * makes progress only while the test pumps it, so a test has to wait through pump() or told() for
 * registrations and outcomes to arrive.
 */
#include "platform/linux/bluez/bluez_pairing_agent.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "platform/linux/base/event_loop_queue.hpp"
#include "support/private_bus.hpp"

namespace velmora::linux_platform {
namespace {

using test::PrivateBus;
using test::waitUntil;

constexpr char kAgent[] = "org.bluez.Agent1";
constexpr char kWatch[] = "/org/bluez/hci0/dev_00_00_5E_00_53_0A";

// What the agent told; filled on the queue, read from the test.
class RecordingDelegate final : public PairingDelegate {
public:
    void pairingRequested(const PairingRequest& request) override { add("ask " + request.device, request.id); }
    void pairingCancelled() override { add("cancel", 0); }
    void codeShown(const std::string& device, const std::string& code) override { add("show " + code + " " + device, 0); }
    void pairingRefused(const std::string& device) override { add("refused " + device, 0); }

    // Returns a copy made under the lock, because the queue may add an entry while the test is
    // comparing.
    std::vector<std::string> told() const {
        const std::scoped_lock lock(mutex_);
        return told_;
    }
    void clear() {
        const std::scoped_lock lock(mutex_);
        told_.clear();
    }
    std::uint64_t lastId() const {
        const std::scoped_lock lock(mutex_);
        return lastId_;
    }

private:
    void add(std::string what, std::uint64_t id) {
        const std::scoped_lock lock(mutex_);
        told_.push_back(std::move(what));
        // 0 stands for a message without an id. lastId_ therefore keeps the id of the latest
        // question even after a cancel, which the test of the late answer relies on.
        if (id) lastId_ = id;
    }
    mutable std::mutex mutex_;
    std::vector<std::string> told_;
    std::uint64_t lastId_ = 0;
};

// How a call to the agent ended: not yet, with a reply, or with this error.
struct Outcome {
    bool ended = false;
    // Empty while the call is still running as well as after a normal reply, so ended has to be
    // checked first.
    std::optional<std::string> error;
};

// Plays bluetoothd on a private system bus: owns org.bluez, takes the agent's
// registration, names one watch, and calls the agent as bluetoothd does. Its connection
// is pumped by the test's own thread while it waits.
class BluezPairingAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        bluez_ = sdbus::createSystemBusConnection();
        bluez_->requestName("org.bluez");
        manager_ = sdbus::createObject(*bluez_, "/org/bluez");
        manager_->registerMethod("org.bluez.AgentManager1", "RegisterAgent", "os", "", [this](sdbus::MethodCall call) {
            sdbus::ObjectPath path;
            std::string capability;
            call >> path >> capability;
            // The sender's bus name and the object path are what call() later uses to reach the
            // agent.
            registered_.push_back({call.getSender(), path, capability});
            call.createReply().send();
        });
        manager_->finishRegistration();
        watch_ = sdbus::createObject(*bluez_, kWatch);
        // The line break is deliberate: the tests expect the agent to pass this name on as "Ada's
        // Watch", on one line.
        watch_->registerProperty("Alias").onInterface("org.bluez.Device1").withGetter([] {
            return std::string("Ada's\nWatch");
        });
        watch_->finishRegistration();
        queue_ = std::make_unique<EventLoopQueue>();
        agent_ = std::make_unique<BluezPairingAgent>(*queue_);
        // The agent is started and answered on the queue's thread, not on the test's. The
        // registration it sends is handled by the pump() below, so tests begin with one entry in
        // registered_.
        queue_->post([this] { agent_->start(delegate_); });
        ASSERT_TRUE(pump([this] { return !registered_.empty(); }));
    }

    // The queue goes first: its event source calls into the agent.
    void TearDown() override {
        queue_.reset();
        agent_.reset();
    }

    // Handles the requests that are waiting before each look at the condition. With a short
    // timeout and EXPECT_FALSE it also serves to show that something did not happen in that time.
    bool pump(const std::function<bool()>& condition, double timeout = 5.0) {
        return waitUntil([&] {
            while (bluez_->processPendingRequest()) {
            }
            return condition();
        }, timeout);
    }

    // A call to the agent from bluetoothd, left running; its outcome fills in later.
    std::shared_ptr<Outcome> call(const std::string& method, const std::function<void(sdbus::MethodCall&)>& arguments) {
        if (!proxy_) proxy_ = sdbus::createProxy(*bluez_, std::get<0>(registered_.front()), std::get<1>(registered_.front()));
        auto message = proxy_->createMethodCall(kAgent, method);
        arguments(message);
        auto outcome = std::make_shared<Outcome>();
        // Returns without waiting for the agent; the callback runs during a later pump(). It
        // shares ownership of the outcome, so a test may drop its own pointer while the call is
        // still open.
        proxy_->callMethod(message, [outcome](sdbus::MethodReply&, const sdbus::Error* error) {
            outcome->ended = true;
            if (error) outcome->error = error->getName();
        });
        return outcome;
    }
    std::shared_ptr<Outcome> confirm() {
        return call("RequestConfirmation", [](sdbus::MethodCall& m) { m << sdbus::ObjectPath(kWatch) << std::uint32_t{42}; });
    }
    void answer(std::uint64_t id, PairingAnswer given) {
        queue_->post([this, id, given] { agent_->answer(id, given); });
    }
    // Compares the whole list, so a message that is extra or out of order before the match keeps
    // it from matching and the wait times out.
    bool told(const std::vector<std::string>& expected) {
        return pump([&] { return delegate_.told() == expected; });
    }

    // Declared first and so destroyed last, after the connection and the objects that use the bus.
    // bluetoothd is not started because the fixture takes the name org.bluez itself.
    PrivateBus bus_{{.startBluetoothd = false}};
    std::unique_ptr<sdbus::IConnection> bluez_;
    std::unique_ptr<sdbus::IObject> manager_;
    std::unique_ptr<sdbus::IObject> watch_;
    std::unique_ptr<sdbus::IProxy> proxy_;
    std::vector<std::tuple<std::string, std::string, std::string>> registered_;
    RecordingDelegate delegate_;
    std::unique_ptr<EventLoopQueue> queue_;
    std::unique_ptr<BluezPairingAgent> agent_;
};

TEST_F(BluezPairingAgentTest, RegistersAsDisplayYesNoWithoutAskingToBeTheDefault) {
    ASSERT_EQ(registered_.size(), 1u);
    EXPECT_EQ(std::get<1>(registered_[0]), "/org/velmora/agent");
    EXPECT_EQ(std::get<2>(registered_[0]), "DisplayYesNo");
}

TEST_F(BluezPairingAgentTest, AConfirmationWaitsForTheAnswerAndEndsAsBluezExpects) {
    struct Case {
        PairingAnswer given;
        std::optional<std::string> error;
    };
    const Case cases[] = {{PairingAnswer::pair, std::nullopt},
                          {PairingAnswer::refuse, "org.bluez.Error.Rejected"},
                          {PairingAnswer::noAnswer, "org.bluez.Error.Canceled"}};
    // One agent serves the three rounds, so each round also shows that the question before it was
    // properly closed.
    for (const Case& c : cases) {
        const auto outcome = confirm();
        ASSERT_TRUE(pump([this] { return delegate_.told().size() == 1; }));
        // The device's own name, on one line.
        EXPECT_EQ(delegate_.told()[0], "ask Ada's Watch");
        // This wait is meant to run out: the call has to stay open until the answer is posted.
        EXPECT_FALSE(pump([&] { return outcome->ended; }, 0.3)) << "answered before the user was";
        answer(delegate_.lastId(), c.given);
        ASSERT_TRUE(pump([&] { return outcome->ended; }));
        EXPECT_EQ(outcome->error, c.error);
        // The next round waits for a list of exactly one entry and so has to start from an empty
        // one.
        delegate_.clear();
    }
}

TEST_F(BluezPairingAgentTest, OnlyBluetoothdMayCallIt) {
    // A second connection has a bus name of its own and does not own org.bluez, which is how the
    // agent can tell it from bluetoothd.
    auto intruder = sdbus::createSystemBusConnection();
    auto proxy = sdbus::createProxy(*intruder, std::get<0>(registered_.front()), "/org/velmora/agent");
    std::optional<std::string> error;
    try {
        proxy->callMethod("RequestAuthorization").onInterface(kAgent).withArguments(sdbus::ObjectPath(kWatch));
    } catch (const sdbus::Error& e) {
        error = e.getName();
    }
    EXPECT_EQ(error, "org.bluez.Error.NotPermitted");
    // What bluetoothd asks next is the first the user hears of.
    const auto outcome = call("RequestAuthorization", [](sdbus::MethodCall& m) { m << sdbus::ObjectPath(kWatch); });
    EXPECT_TRUE(told({"ask Ada's Watch"}));
}

TEST_F(BluezPairingAgentTest, ACancelTakesTheQuestionDownAndALateAnswerSendsNothing) {
    const auto outcome = confirm();
    ASSERT_TRUE(told({"ask Ada's Watch"}));
    const auto cancelled = call("Cancel", [](sdbus::MethodCall&) {});
    ASSERT_TRUE(told({"ask Ada's Watch", "cancel"}));
    // Carries the id of the question that was just withdrawn. The confirmation must stay without a
    // reply, even though the answer is to pair.
    answer(delegate_.lastId(), PairingAnswer::pair);
    EXPECT_FALSE(pump([&] { return outcome->ended; }, 0.3));
}

TEST_F(BluezPairingAgentTest, APinToEnterIsRefusedAtOnceAndACodeToTypeIsShownWithoutBlockingTheNextRequest) {
    const auto pin = call("RequestPinCode", [](sdbus::MethodCall& m) { m << sdbus::ObjectPath(kWatch); });
    ASSERT_TRUE(pump([&] { return pin->ended; }));
    EXPECT_EQ(pin->error, "org.bluez.Error.Rejected");
    const auto shown = call("DisplayPasskey", [](sdbus::MethodCall& m) {
        // The passkey travels as a number, so its leading zeros are lost: 4321 has to be shown
        // with six digits, as 004321. The last argument is the count of digits typed so far.
        m << sdbus::ObjectPath(kWatch) << std::uint32_t{4321} << std::uint16_t{0};
    });
    ASSERT_TRUE(pump([&] { return shown->ended; }));
    EXPECT_EQ(shown->error, std::nullopt);
    EXPECT_TRUE(told({"refused Ada's Watch", "show 004321 Ada's Watch"}));
    // bluetoothd says nothing when that pairing succeeds; the next request is asked all the same.
    const auto next = confirm();
    EXPECT_TRUE(told({"refused Ada's Watch", "show 004321 Ada's Watch", "ask Ada's Watch"}));
    EXPECT_FALSE(pump([&] { return next->ended; }, 0.3));
}

// Each bluetoothd keeps its own agents: one that goes takes its question with it, and one
// that comes is registered with afresh.
TEST_F(BluezPairingAgentTest, ABluetoothdThatGoesTakesItsQuestionAndOneThatComesIsRegisteredWith) {
    confirm();
    ASSERT_TRUE(told({"ask Ada's Watch"}));
    // The connection stays open and only the name loses its owner. The agent must withdraw the
    // question on that alone, since no Cancel is sent.
    bluez_->releaseName("org.bluez");
    EXPECT_TRUE(told({"ask Ada's Watch", "cancel"}));
    bluez_->requestName("org.bluez");
    // The first entry dates from SetUp, so a second one means that the agent registered with the
    // new owner of the name.
    ASSERT_TRUE(pump([this] { return registered_.size() == 2; }));
    EXPECT_EQ(std::get<2>(registered_.back()), "DisplayYesNo");
}

}  // namespace
}  // namespace velmora::linux_platform
