// The real velmora binary against Xvfb (two monitors) and the fake bluetoothd on a
// private system bus: packets written over D-Bus move the X pointer and click windows.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/velmora_session.hpp"
#include "link/advertised_name.hpp"
#include "platform/linux/base/linux_host_name.hpp"
#include "support/packets.hpp"

namespace velmora::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr double kWait = 10;          // s: the longest any bounded wait may take
constexpr double kNear = 1.0;         // points: the pointer has arrived
constexpr auto kPacketInterval = 10ms;  // a watch streams about 100 aim samples a second
// Kept below the program's 300 ms, so streamUntil treats a gap as a pause no later than the
// program does. With a larger value the program could restart the glide while the test still
// believed the stream unbroken.
constexpr auto kStreamPause = 200ms;    // the program restarts the glide after 300 ms
constexpr char kNotPermitted[] = "org.bluez.Error.NotPermitted";
constexpr unsigned int kLeftButton = 1;  // X's button numbers
constexpr unsigned int kRightButton = 3;
using Kind = SeenEvent::Kind;

// UUIDs are compared in upper case because D-Bus may report them in either case. The unsigned char
// parameter matters: std::toupper is undefined for negative values, which a plain char above 0x7f
// can be.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(std::toupper(c));
    });
    return text;
}

// The advertising data structures (length, type, bytes) of a hex string, by AD type.
std::map<int, std::string> adStructures(const std::string& hex) {
    // Two hex digits stand for one byte, so all offsets are doubled. For "020106" the length is 2,
    // the type 1 and the data "06"; i then moves by (2 + 1) * 2 = 6 and the loop ends. A type that
    // occurs twice keeps its last data.
    std::map<int, std::string> found;
    for (std::size_t i = 0; i + 4 <= hex.size();) {
        const auto length = static_cast<std::size_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
        // A zero length marks the end of the meaningful data. Going on would also make the
        // unsigned length - 1 below wrap around.
        if (length == 0) break;
        // The length counts the type byte but not itself, hence length - 1 bytes of data. substr
        // clips the data if the string ends early.
        found[std::stoi(hex.substr(i + 2, 2), nullptr, 16)] = hex.substr(i + 4, (length - 1) * 2);
        i += (length + 1) * 2;
    }
    return found;
}

// Gives lower-case digits, two per byte, so "A" becomes "41". The result is compared literally
// with the snapshot's hex, so the case has to agree. Iterating as unsigned char keeps c >> 4
// within 0 to 15 for the bytes of non-ASCII names too.
std::string hexOf(const std::string& text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : text) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0x0f];
    }
    return hex;
}

// Works on its own copy, so a snapshot's list can be compared without depending on the order in
// which the program gave its flags.
std::vector<std::string> sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// The uuid must be passed in upper case, since the stored one is converted before the comparison.
// The returned pointer points into application, so that json has to outlive it; nullptr means no
// service has such a characteristic.
const json* characteristicWithUuid(const json& application, const std::string& uuid) {
    for (const auto& service : application.at("services"))
        for (const auto& characteristic : service.at("characteristics"))
            if (upper(characteristic.at("uuid")) == uuid) return &characteristic;
    return nullptr;
}

// The servers, the program, and an X client of the test's own.
class VelmoraEndToEnd : public ::testing::Test {
protected:
    void start(SessionOptions options = {}) {
        // The session comes first because the observer connects to its Xvfb. Without a display x_
        // stays null, so a test that sets withDisplay to false must not call x().
        session_ = std::make_unique<VelmoraSession>(options);
        if (options.withDisplay) x_ = std::make_unique<XObserver>(session_->xvfb().displayName());
    }

    // Starts everything and waits until bluetoothd holds our application and advertisement.
    void startAdvertising() {
        // Waits for the program's line and for bluetoothd's own records, so a test that goes on
        // from here can rely on both sides. The ASSERT macros return from the enclosing function,
        // which is why helpers that use them return void.
        start();
        ASSERT_TRUE(velmora().waitForLine(kAdvertisingLine, kWait));
        ASSERT_TRUE(waitUntil([&] { return registered(); }, kWait)) << bus().snapshot().dump(2);
    }

    PrivateBus& bus() { return session_->bus(); }
    ChildProcess& velmora() { return session_->velmora(); }
    XObserver& x() { return *x_; }

    // Exactly one application and one advertisement, both ours, each registered for
    // the `times`th time (the program registers both afresh at every power-on).
    bool registered(int times = 1) {
        // One snapshot serves all the conditions, so they describe the same moment. The size
        // checks have to stand before at(0), which throws on an empty array; while nothing is
        // registered yet, && stops before reaching it.
        const json snapshot = bus().snapshot();
        return snapshot.at("applications").size() == 1 && snapshot.at("advertisements").size() == 1 &&
               snapshot.at("applications").at(0).at("owner") == snapshot.at("advertisements").at(0).at("owner") &&
               snapshot.at("counts").at("registerApplication") == times &&
               snapshot.at("counts").at("registerAdvertisement") == times;
    }

    // Streams aim samples as `device` until `done` holds; whether it came to hold.
    // After a pause in the stream the first sample only re-anchors the glide, so a
    // stream that starts, or goes on after a stall of this process, starts a little off.
    bool streamUntil(const char* device, double aimLeft, double aimUp,
                     const std::function<bool()>& done, double timeout = kWait) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
        while (std::chrono::steady_clock::now() < deadline) {
            // lastAim_ starts at the clock's epoch, so a test's first stream counts as coming
            // after a pause. The extra sample lies 2 off in both directions: for (0, 0) it sends
            // (2, 2), which anchors the glide, and the true sample then gives the pointer a way to
            // go.
            if (std::chrono::steady_clock::now() - lastAim_ > kStreamPause)
                bus().write(device, aim(aimLeft + 2, aimUp + 2, watchStamp()));
            bus().write(device, aim(aimLeft, aimUp, watchStamp()));
            // Kept across calls, so a stream that directly follows another gets no offset sample.
            // Packets that a test writes through bus() itself do not update it.
            lastAim_ = std::chrono::steady_clock::now();
            if (done()) return true;
            std::this_thread::sleep_for(kPacketInterval);
        }
        // A last look after the deadline, as the effect of the final sample may have shown during
        // the sleep that followed it.
        return done();
    }

    bool pointerNear(ScreenPoint expected, double tolerance = kNear) {
        return distance(x().pointer(), expected) <= tolerance;
    }

    // Brings the pointer to where (aimLeft, aimUp) projects.
    void aimAt(const char* device, double aimLeft, double aimUp) {
        // The target is computed once, and the condition reads the real pointer after each sample.
        // The aim goes on being sent until the pointer is within kNear, because the glide needs a
        // running stream to get there.
        const ScreenPoint target = projectedOnMainDisplay(aimLeft, aimUp);
        ASSERT_TRUE(streamUntil(device, aimLeft, aimUp, [&] { return pointerNear(target); }))
            << "pointer at " << x().pointer().x << ", " << x().pointer().y << " instead of "
            << target.x << ", " << target.y;
    }

    // The button events seen by the test's windows, after waiting for `count` of them.
    std::vector<SeenEvent> buttonEvents(std::size_t count) {
        std::vector<SeenEvent> buttons;
        waitUntil([&] {
            x().waitForEvents(0.05);
            // seen() holds everything since the last forget(), so the list is rebuilt on each
            // round; without clearing it, one press would be counted again at every poll.
            buttons.clear();
            for (const auto& e : x().seen())
                if (e.kind != Kind::motion) buttons.push_back(e);
            // May return more events than asked for, or fewer once kWait is over. Callers
            // therefore check the exact size before they index the result.
            return buttons.size() >= count;
        }, kWait);
        return buttons;
    }

    // Declared before x_ and so destroyed after it: the observer goes while the session that holds
    // its X server still exists.
    std::unique_ptr<VelmoraSession> session_;
    std::unique_ptr<XObserver> x_;
    std::chrono::steady_clock::time_point lastAim_;  // of the last streamed sample
};

TEST_F(VelmoraEndToEnd, AdvertisesTheServiceOnceTheAdapterPowersOn) {
    SessionOptions options;
    options.poweredAtStart = false;
    start(options);
    ASSERT_TRUE(velmora().waitForLine("Bluetooth not ready (state 4). Turn it on / allow access.", kWait));
    // Checked after the state line has appeared, when the program has already looked at the
    // adapter, so the absence of the advertising line means something.
    EXPECT_FALSE(velmora().printed(kAdvertisingLine));

    bus().setPowered(true);
    ASSERT_TRUE(velmora().waitForLine(kAdvertisingLine, kWait));
    ASSERT_TRUE(waitUntil([&] { return registered(); }, kWait)) << bus().snapshot().dump(2);

    // Held by value for the rest of the test, because application, service, packet, notify and
    // advertisement all refer into it.
    const json snapshot = bus().snapshot();
    const json& application = snapshot.at("applications").at(0);
    ASSERT_EQ(application.at("services").size(), 1u);
    const json& service = application.at("services").at(0);
    EXPECT_EQ(upper(service.at("uuid")), kServiceUuid);
    EXPECT_TRUE(service.at("primary").get<bool>());
    ASSERT_EQ(service.at("characteristics").size(), 2u);
    const json* packet = characteristicWithUuid(application, kPacketUuid);
    const json* notify = characteristicWithUuid(application, kNotifyUuid);
    ASSERT_TRUE(packet && notify) << application.dump(2);
    // Sorted, as the order of the two flags carries no meaning. Both must be there: the tests send
    // aim samples as commands without a reply and use write requests where they want the error
    // back.
    EXPECT_EQ(sorted(packet->at("flags")), (std::vector<std::string>{"write", "write-without-response"}));
    EXPECT_EQ(notify->at("flags"), (std::vector<std::string>{"notify"}));

    const json& advertisement = snapshot.at("advertisements").at(0);
    EXPECT_EQ(advertisement.at("type"), "peripheral");
    ASSERT_EQ(advertisement.at("serviceUUIDs").size(), 1u);
    EXPECT_EQ(upper(advertisement.at("serviceUUIDs").at(0)), kServiceUuid);
    // The expected name is derived from this machine's host name, so the test does not depend on
    // where it runs.
    const std::string name = advertisedName(linux_platform::LinuxHostName().localizedName());
    EXPECT_EQ(advertisement.at("localName"), name);

    // What a central scanning for discoverable devices receives: the flags say "LE
    // General Discoverable" although the adapter is not discoverable, and the scan
    // response carries the whole name, marked complete.
    const auto data = adStructures(advertisement.at("advertisingData"));
    ASSERT_TRUE(data.contains(0x01)) << advertisement.dump(2);
    // The flags are one byte in hex; "06", for example, parses to 6, and 6 & 0x02 is 2, so the
    // general discoverable bit is set.
    EXPECT_TRUE(std::stoi(data.at(0x01), nullptr, 16) & 0x02) << advertisement.dump(2);
    const auto scanResponse = adStructures(advertisement.at("scanResponse"));
    ASSERT_TRUE(scanResponse.contains(0x09)) << advertisement.dump(2);
    EXPECT_EQ(scanResponse.at(0x09), hexOf(name));
}

TEST_F(VelmoraEndToEnd, AimPacketsMoveThePointerToTheProjectedPoint) {
    startAdvertising();
    struct Case {
        const char* what;
        double aimLeft;
        double aimUp;
        ScreenPoint expected;
    };
    // The cases run in one session, each starting where the last one left the pointer. The first
    // and last give literal points instead of calling projectedOnMainDisplay, so they also hold if
    // that helper and the program shared the same mistake.
    const Case cases[] = {
        {"straight ahead: the main display's centre", 0, 0, {720, 450}},
        {"right and up on the main display", -10, 5, projectedOnMainDisplay(-10, 5)},
        {"far right: on RIGHT, beside the main display", -30, -10, projectedOnMainDisplay(-30, -10)},
        // Projects to x = -575; the nearest display is LEFT, whose first column is 0.
        {"far left: held at the main display's left edge", 40, 0, {0, 450}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(streamUntil(kWatch, c.aimLeft, c.aimUp, [&] { return pointerNear(c.expected); }))
            << "pointer at " << x().pointer().x << ", " << x().pointer().y << " instead of "
            << c.expected.x << ", " << c.expected.y;
    }
    // All the cases came from one watch without a disconnection, so they must count as a single
    // connection.
    EXPECT_EQ(velmora().count("watch connected"), 1u);
}

TEST_F(VelmoraEndToEnd, ClickPacketsPressAndReleaseTheButtonUnderThePointer) {
    startAdvertising();
    const ScreenPoint centre{720, 450};
    // Spans 620 to 820 across and 350 to 550 down, which puts (720, 450) in its middle, so the
    // clicks land in a window that reports them.
    const unsigned long window = x().openWindow(620, 350, 200, 200);
    aimAt(kWatch, 0, 0);

    struct Case {
        const char* what;
        Bytes (*packet)(std::optional<std::uint16_t> stamp);
        unsigned int button;
    };
    const Case cases[] = {{"click", click, kLeftButton}, {"right click", rightClick, kRightButton}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the events of the preceding case and of the aiming, so that the two events awaited
        // below belong to this packet.
        x().forget();
        bus().write(kWatch, c.packet(watchStamp()));
        const auto buttons = buttonEvents(2);
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[0].kind, Kind::press);
        EXPECT_EQ(buttons[1].kind, Kind::release);
        for (const auto& e : buttons) {
            EXPECT_EQ(e.window, window);
            EXPECT_EQ(e.button, c.button);
            EXPECT_LE(distance(e.at, centre), kNear) << e.at.x << ", " << e.at.y;
        }
        // The label of the case is also the text the program prints for the packet.
        EXPECT_TRUE(velmora().waitForLine(c.what, kWait));
    }
}

TEST_F(VelmoraEndToEnd, GrabMoveDropDragsWithTheLeftButtonHeld) {
    startAdvertising();
    const ScreenPoint from = projectedOnMainDisplay(0, 0);
    const ScreenPoint to = projectedOnMainDisplay(-8, 4);
    const unsigned long window = x().openWindow(420, 250, 600, 400);
    aimAt(kWatch, 0, 0);
    x().forget();

    bus().write(kWatch, grab(true, watchStamp()));
    // Waits for the press before the aim moves on. Otherwise the pointer might have left the
    // starting point by the time the button went down, and the check of the press position would
    // fail.
    ASSERT_EQ(buttonEvents(1).size(), 1u);
    ASSERT_TRUE(streamUntil(kWatch, -8, 4, [&] { return pointerNear(to); }));
    bus().write(kWatch, grab(false, watchStamp()));
    // Nothing has been forgotten since the grab, so this list holds the earlier press as well as
    // the new release.
    const auto buttons = buttonEvents(2);

    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].kind, Kind::press);
    EXPECT_EQ(buttons[0].button, kLeftButton);
    EXPECT_LE(distance(buttons[0].at, from), kNear);
    EXPECT_EQ(buttons[1].kind, Kind::release);
    EXPECT_EQ(buttons[1].button, kLeftButton);
    EXPECT_LE(distance(buttons[1].at, to), kNear);
    for (const auto& e : buttons) EXPECT_EQ(e.window, window);

    // Between the press and the release the pointer travelled with button 1 down.
    std::size_t draggedMotions = 0;
    // Follows the events in their order, so that motions before the press or after the release do
    // not count as dragging.
    bool betweenButtons = false;
    for (const auto& e : x().seen()) {
        if (e.kind == Kind::press) betweenButtons = true;
        if (e.kind == Kind::release) betweenButtons = false;
        if (betweenButtons && e.kind == Kind::motion) {
            EXPECT_TRUE(e.leftHeld);
            ++draggedMotions;
        }
    }
    // Needed because the check inside the loop would also pass if there were no motion at all.
    EXPECT_GT(draggedMotions, 0u);
    EXPECT_TRUE(velmora().waitForLine("grab", kWait));
    EXPECT_TRUE(velmora().waitForLine("drop", kWait));
}

TEST_F(VelmoraEndToEnd, StopNotifyAndDisconnectionEndTheLiveWatch) {
    startAdvertising();
    struct Case {
        const char* what;
        std::function<void()> leave;
    };
    // The paired case comes last: nothing here undoes the pairing, so after it the watch could no
    // longer be left unpaired.
    const Case cases[] = {
        {"unsubscribed", [&] { bus().unsubscribe(kWatch); }},
        {"left unpaired", [&] { bus().setConnected(kWatch, false); }},
        {"left paired",
         [&] {
             bus().pair(kWatch);
             bus().setConnected(kWatch, false);
         }},
    };
    // Counts the rounds, as the program's output accumulates. In round 2, for example, two
    // connections and one disconnection must have been printed before the watch leaves, and two
    // disconnections afterwards.
    std::size_t sessions = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++sessions;
        EXPECT_EQ(bus().subscribe(kWatch), "");
        ASSERT_TRUE(streamUntil(kWatch, 0, 0, [&] {
            return velmora().count("watch connected") == sessions;
        }));
        EXPECT_EQ(velmora().count("watch disconnected"), sessions - 1);
        c.leave();
        EXPECT_TRUE(velmora().waitForCount("watch disconnected", sessions, kWait));
    }
}

struct Disruption {
    const char* name;
    std::function<void(PrivateBus&)> disrupt;
    const char* stateLine;  // printed while it lasts; nullptr when it passes at once
    // Called only when stateLine is set, so a row without one may leave it empty; calling an empty
    // std::function would throw.
    std::function<void(PrivateBus&)> restore;
};

class VelmoraRecovers : public VelmoraEndToEnd, public ::testing::WithParamInterface<Disruption> {};

TEST_P(VelmoraRecovers, RegistersAndAdvertisesAgainAndTakesWrites) {
    startAdvertising();
    // A unique bus name belongs to one connection. Finding the same owner afterwards shows that
    // the program recovered on the connection it had instead of opening a new one.
    const std::string ownerBefore = bus().snapshot().at("applications").at(0).at("owner");

    GetParam().disrupt(bus());
    if (GetParam().stateLine) {
        // The adapter comes back only after the program has reported its loss. Restoring it at
        // once might let the disruption pass unnoticed, and then no second registration would
        // follow.
        ASSERT_TRUE(velmora().waitForLine(GetParam().stateLine, kWait));
        GetParam().restore(bus());
    }
    ASSERT_TRUE(velmora().waitForCount(kAdvertisingLine, 2, kWait));
    // The counts are totals that include the registration made by startAdvertising, hence 2. The
    // restart row expects the same number, so the fake's counts have to carry over its Restart.
    ASSERT_TRUE(waitUntil([&] { return registered(2); }, kWait)) << bus().snapshot().dump(2);
    const json snapshot = bus().snapshot();
    EXPECT_EQ(snapshot.at("applications").at(0).at("owner"), ownerBefore);
    EXPECT_EQ(snapshot.at("advertisements").at(0).at("type"), "peripheral");

    aimAt(kWatch, -5, 5);
}

// The last argument turns each row's name into the test's suffix. GoogleTest accepts only ASCII
// letters, digits and underscores there, so a new row's name must have no spaces.
INSTANTIATE_TEST_SUITE_P(
    Disruptions, VelmoraRecovers,
    ::testing::Values(
        Disruption{"PowerOffAndOn", [](PrivateBus& bus) { bus.setPowered(false); },
                   "Bluetooth not ready (state 4). Turn it on / allow access.",
                   [](PrivateBus& bus) { bus.setPowered(true); }},
        Disruption{"AdapterRemovedAndAdded", [](PrivateBus& bus) { bus.removeAdapter(); },
                   "Bluetooth not ready (state 2). Turn it on / allow access.",
                   [](PrivateBus& bus) { bus.addAdapter(); }},
        Disruption{"BluetoothdRestarted", [](PrivateBus& bus) { bus.restart(); }, nullptr, {}}),
    [](const ::testing::TestParamInfo<Disruption>& row) { return row.param.name; });

TEST_F(VelmoraEndToEnd, WriteFromAnotherBusClientIsRefusedAndMovesNothing) {
    startAdvertising();
    const json application = bus().snapshot().at("applications").at(0);
    const json* packet = characteristicWithUuid(application, kPacketUuid);
    ASSERT_TRUE(packet);
    const ScreenPoint from = projectedOnMainDisplay(0, 0);
    // streamUntil opens with a sample 2 off its aim, so the later aimAt(kWatch, 1, 1) may begin at
    // (3, 3). That is as far up and left as the pointer can rightly be sent.
    const ScreenPoint farthest = projectedOnMainDisplay(3, 3);  // a stream's first sample
    aimAt(kWatch, 0, 0);
    // Collects the motions still pending from the aiming before dropping them, so that they do not
    // turn up among the events judged below.
    x().takeEvents();
    x().forget();

    // The write goes straight to the program's own object and names kWatch as its device, so what
    // sets it apart from a genuine one is the bus client that sends it.
    const auto refused = bus().writeAsClient(application.at("owner"), packet->at("path"), kWatch,
                                             aim(-30, -10, watchStamp()));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, kNotPermitted);

    // The watch goes on; had the foreign sample counted, the filter would carry the
    // pointer far to the right of the short way up and left from `from`.
    aimAt(kWatch, 1, 1);
    x().takeEvents();
    // Counting strays among no events would give 0 and prove nothing, so some motion must have
    // been seen.
    ASSERT_FALSE(x().seen().empty());
    // The allowed area is the box between from and farthest, with 2 points to spare on each side.
    // Up and left mean smaller coordinates, so farthest gives the lower bounds and from the upper
    // ones.
    const auto astray = std::count_if(x().seen().begin(), x().seen().end(), [&](const SeenEvent& e) {
        return e.at.x < farthest.x - 2 || e.at.x > from.x + 2 || e.at.y < farthest.y - 2 ||
               e.at.y > from.y + 2;
    });
    EXPECT_EQ(astray, 0) << "of " << x().seen().size() << " motions";
}

TEST_F(VelmoraEndToEnd, SecondCentralIsIgnoredWhileTheFirstStreams) {
    startAdvertising();
    const ScreenPoint first = projectedOnMainDisplay(0, 0);
    const ScreenPoint second = projectedOnMainDisplay(-30, -10);
    aimAt(kWatch, 0, 0);
    x().takeEvents();
    x().forget();

    const auto end = std::chrono::steady_clock::now() + 600ms;
    // Both watches write in every round, so the first is not silent for longer than about one
    // round and the second gets no gap in which to take over.
    while (std::chrono::steady_clock::now() < end) {
        bus().write(kOtherWatch, aim(-30, -10, watchStamp()));
        bus().write(kWatch, aim(0, 0, watchStamp()));
        std::this_thread::sleep_for(kPacketInterval);
    }
    x().takeEvents();
    // Takes the largest distance over all the motions, so a short jump towards the second watch's
    // aim would show even if the pointer had come back by the end. No motion at all gives 0, which
    // is also right.
    double farthest = 0;
    for (const auto& e : x().seen()) farthest = std::max(farthest, distance(e.at, first));
    EXPECT_LE(farthest, 2.0);
    EXPECT_TRUE(pointerNear(first));

    // Once the first has been silent long enough, the second one's writes are taken. Its
    // first sample after the pause only re-anchors the glide, so it aims at two points
    // by turns until the pointer sets off.
    bool turn = false;
    ASSERT_TRUE(waitUntil([&] {
        turn = !turn;
        bus().write(kOtherWatch, aim(turn ? -32 : -30, -10, watchStamp()));
        return distance(x().pointer(), first) > 100;
    }, kWait));
    // The packets above were written directly, so lastAim_ is still that of the first watch's
    // stream, more than 600 ms ago, and this stream opens with an offset sample.
    EXPECT_TRUE(streamUntil(kOtherWatch, -30, -10, [&] { return pointerNear(second); }));
}

TEST_F(VelmoraEndToEnd, WithoutDisplayExitsWithOneLineNamingDisplay) {
    SessionOptions options;
    options.withDisplay = false;
    options.gatherStandardError = true;
    start(options);
    EXPECT_EQ(velmora().waitForExit(kWait), 1);
    const auto lines = velmora().lines();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("DISPLAY"), std::string::npos) << lines[0];
}

TEST_F(VelmoraEndToEnd, WithoutXTestSaysOnceWhatThisX11SessionLacksAndRuns) {
    SessionOptions options;
    // Makes Xvfb start with the XTEST extension switched off.
    options.xvfbArguments = {"-extension", "XTEST"};
    options.gatherStandardError = true;
    start(options);
    ASSERT_TRUE(velmora().waitForLine(kAdvertisingLine, kWait));
    // The full text is counted first and a short part of it below, so a second line that says the
    // same in other words would be caught too.
    EXPECT_EQ(velmora().count("The X server lacks the XTEST extension, so Velmora cannot move the "
                              "pointer: log in to an X11 session whose server has it, then rerun."),
              1u);
    // Only this session's advice, said once across both streams (beside the line that
    // names the means chosen).
    EXPECT_EQ(velmora().count("lacks the XTEST"), 1u) << ::testing::PrintToString(velmora().lines());
    EXPECT_EQ(velmora().count("velmora: pointer events go through XTEST (X11 session)"), 1u);
    EXPECT_EQ(velmora().count("System Settings"), 0u);
    // A timeout of 0 merely looks: no exit status means the program is still running.
    EXPECT_EQ(velmora().waitForExit(0), std::nullopt);
}

TEST_F(VelmoraEndToEnd, IgnoredArgumentsAreEachNamedOnceAndTheProgramRuns) {
    SessionOptions options;
    // One argument of each kind: a bare number is read as the speed and is out of range, stedy is
    // not a setting, and quick is one but has a value that is not a number.
    options.arguments = {"0", "stedy=1", "quick=abc"};
    options.gatherStandardError = true;
    start(options);
    ASSERT_TRUE(velmora().waitForLine(kAdvertisingLine, kWait));
    for (const char* line :
         {"velmora: ignoring speed '0' from the command line (must be a number above 0); using 1 (the default)",
          "velmora: ignoring 'stedy=1' from the command line (not a setting; see velmora --help)",
          "velmora: ignoring quick 'abc' from the command line (must be a number, 0 or more); using 0.01 "
          "(the default)"})
        EXPECT_EQ(velmora().count(line), 1u) << line << "\n" << ::testing::PrintToString(velmora().lines());
    // The total makes sure that no further argument was reported beyond the three lines above.
    EXPECT_EQ(velmora().count("ignoring"), 3u);
}

TEST_F(VelmoraEndToEnd, SecondCopyNamesTheFirstAndLeavesWithoutRegistering) {
    startAdvertising();
    const auto second = session_->startAnotherCopy();
    EXPECT_EQ(second->waitForExit(kWait), 1);
    EXPECT_EQ(second->lines(),
              std::vector<std::string>{"velmora: already running (process " + std::to_string(velmora().pid()) + ")"});
    // registered() also requires each count to be 1, so it would notice if the second copy had
    // registered and withdrawn again.
    EXPECT_TRUE(registered());
    EXPECT_EQ(velmora().waitForExit(0), std::nullopt);
}

// The D-Bus daemons and launchers running with `display` in their environment.
std::vector<pid_t> busProcessesOn(const std::string& display) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // /proc also has entries that are not processes, such as "self" and "meminfo"; those of
        // processes consist of digits alone, which the stoi below relies on.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string command;
        // If the process ends in the meantime, the file does not open, command stays empty and the
        // entry is skipped. The kernel cuts comm to 15 characters, which both names fit into.
        std::getline(std::ifstream(entry.path() / "comm"), command);
        if (command != "dbus-daemon" && command != "dbus-launch") continue;
        // The variables are separated by NUL bytes rather than newlines. Comparing the whole entry
        // keeps display :9 from matching :99. A file that may not be read yields no variables, so
        // the process is left out.
        std::ifstream environ(entry.path() / "environ");
        for (std::string variable; std::getline(environ, variable, '\0');)
            if (variable == "DISPLAY=" + display) found.push_back(std::stoi(name));
    }
    return found;
}

TEST_F(VelmoraEndToEnd, WithoutASessionBusStartsNoneThatOutlivesIt) {
    // If dbus-launch were absent, no bus could be launched by it and the test would pass without
    // having tried anything.
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/dbus-launch")) << "scripts/setup installs dbus-x11";
    // The process id keeps test processes that run at the same time from sharing a home directory.
    const auto home = std::filesystem::temp_directory_path() / ("velmora-e2e-home-" + std::to_string(getpid()));
    std::filesystem::create_directory(home);
    SessionOptions options;
    // An empty address is no address to libdbus; dbus-launch keeps what it autolaunched in ~/.dbus.
    options.environment = {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"HOME", home.string()}};
    start(options);
    ASSERT_TRUE(velmora().waitForLine(kAdvertisingLine, kWait));
    kill(velmora().pid(), SIGTERM);
    // True for any exit status, 0 included, because what is tested is whether the optional holds a
    // value.
    ASSERT_TRUE(velmora().waitForExit(kWait));
    // The session's own display tells its processes apart from the bus daemons of the desktop the
    // tests may be run from.
    const auto stray = busProcessesOn(session_->xvfb().displayName());
    // The strays are ended and the directory removed before the result is judged, so a failing run
    // leaves nothing behind either.
    for (const pid_t pid : stray) kill(pid, SIGTERM);
    std::filesystem::remove_all(home);
    EXPECT_THAT(stray, ::testing::IsEmpty());
}

TEST_F(VelmoraEndToEnd, WithoutBluetoothdRunsAndReportsTheStateUntilItComes) {
    SessionOptions options;
    options.startBluetoothd = false;
    start(options);
    ASSERT_TRUE(velmora().waitForLine("Bluetooth not ready (state 0). Turn it on / allow access.", kWait));
    EXPECT_EQ(velmora().waitForExit(0), std::nullopt);

    bus().startBluetoothd();
    EXPECT_TRUE(velmora().waitForLine(kAdvertisingLine, kWait));
}

TEST_F(VelmoraEndToEnd, SecureModeHasTheWatchPairAtItsSubscriptionAndThenStreams) {
    SessionOptions options;
    options.arguments = {"secure=1"};
    start(options);
    ASSERT_TRUE(velmora().waitForLine(kAdvertisingLine, kWait));
    ASSERT_TRUE(waitUntil([&] { return registered(); }, kWait)) << bus().snapshot().dump(2);

    // Before pairing: the subscription is refused for want of encryption (what makes
    // the watch pair), and the stream is dropped by the stack without reaching us.
    EXPECT_EQ(bus().subscribe(kWatch), "insufficient encryption");
    // These are writes without a reply, so their refusal cannot be seen here. The request that
    // follows does expect one and brings back the reason.
    for (int i = 0; i < 20; ++i) bus().write(kWatch, aim(-10, 5, watchStamp()));
    EXPECT_EQ(bus().writeRequest(kWatch, click(watchStamp())), "insufficient encryption");
    EXPECT_EQ(velmora().count("watch connected"), 0u);

    bus().pair(kWatch);
    EXPECT_EQ(bus().subscribe(kWatch), "");
    aimAt(kWatch, -10, 5);
    EXPECT_TRUE(velmora().waitForLine("watch connected", kWait));
}

TEST_F(VelmoraEndToEnd, AnAdapterWithoutLowEnergyIsReportedUnsupportedWithOneLine) {
    SessionOptions options;
    options.gatherStandardError = true;
    // Swaps the adapter before the program is launched, so the one without Low Energy is the first
    // it meets.
    options.beforeLaunch = [](PrivateBus& bus) {
        bus.removeAdapter();
        bus.addAdapter(false);
    };
    start(options);
    ASSERT_TRUE(velmora().waitForLine("Bluetooth not ready (state 2). Turn it on / allow access.", kWait));
    EXPECT_TRUE(velmora().waitForLine("/org/bluez/hci0 has no Bluetooth Low Energy", kWait));
    EXPECT_EQ(velmora().count("Low Energy"), 1u);

    bus().removeAdapter();
    bus().addAdapter(true);
    EXPECT_TRUE(velmora().waitForLine(kAdvertisingLine, kWait));
    EXPECT_TRUE(waitUntil([&] { return registered(); }, kWait)) << bus().snapshot().dump(2);
}

TEST_F(VelmoraEndToEnd, RefusedAdvertisingIsTriedAgainWithOneLinePerReason) {
    SessionOptions options;
    options.gatherStandardError = true;
    options.beforeLaunch = [](PrivateBus& bus) { bus.setAdvertisementSlots(0); };
    start(options);
    ASSERT_TRUE(velmora().waitForLine(
        "refused RegisterAdvertisement (org.bluez.Error.NotPermitted: Maximum advertisements reached)",
        kWait));
    // Tried again after 1 s and refused again: still the one line.
    ASSERT_TRUE(waitUntil([&] { return bus().printedCount("Maximum advertisements reached") >= 2; }, kWait));
    EXPECT_EQ(velmora().count("Maximum advertisements reached"), 1u);

    bus().setAdvertisementSlots(1);
    // Expects a count of 1 for both registrations. The refused attempts therefore do not count,
    // and the application must not have been registered anew with each attempt.
    EXPECT_TRUE(waitUntil([&] { return registered(); }, kWait)) << bus().snapshot().dump(2);
    aimAt(kWatch, 0, 0);
}

TEST_F(VelmoraEndToEnd, AReleasedAdvertisementIsRegisteredAgain) {
    startAdvertising();
    bus().dropAdvertisements();
    ASSERT_TRUE(bus().snapshot().at("advertisements").empty());
    // registered(2) would not do here: only the advertisement was dropped, so
    // registerAdvertisement reaches 2 while the application stays registered from the first time.
    EXPECT_TRUE(waitUntil([&] {
        const json snapshot = bus().snapshot();
        return snapshot.at("advertisements").size() == 1 &&
               snapshot.at("counts").at("registerAdvertisement") == 2;
    }, kWait)) << bus().snapshot().dump(2);
    EXPECT_EQ(velmora().count(kAdvertisingLine), 1u);
}

// RealtimeKit's side of MakeThreadRealtime, on the private system bus: it answers the
// properties clients read and notes each request, granting or refusing it.
class FakeRealtimeKit {
public:
    static constexpr std::int32_t kMaxPriority = 20;
    static constexpr std::int64_t kMaxRunTime = 200000;  // us

    struct Request {
        std::uint64_t thread = 0;
        std::uint32_t priority = 0;
    };

    FakeRealtimeKit(const std::string& busAddress, bool grant)
        : connection_(sdbus::createSessionBusConnectionWithAddress(busAddress)) {
        // RealtimeKit uses the same string as its bus name and as its interface name, so one
        // constant serves for both.
        constexpr char kInterface[] = "org.freedesktop.RealtimeKit1";
        connection_->requestName(kInterface);
        object_ = sdbus::createObject(*connection_, "/org/freedesktop/RealtimeKit1");
        // The getter's return type decides the property's D-Bus type: a 32-bit integer here and
        // for MinNiceLevel, a 64-bit one for RTTimeUSecMax. Changing a constant's type would
        // change what clients receive.
        object_->registerProperty("MaxRealtimePriority").onInterface(kInterface).withGetter([] {
            return kMaxPriority;
        });
        object_->registerProperty("MinNiceLevel").onInterface(kInterface).withGetter([] {
            return std::int32_t{-15};
        });
        object_->registerProperty("RTTimeUSecMax").onInterface(kInterface).withGetter([] {
            return kMaxRunTime;
        });
        object_->registerMethod("MakeThreadRealtime")
            .onInterface(kInterface)
            .implementedAs([this, grant](std::uint64_t thread, std::uint32_t priority) {
                {
                    const std::scoped_lock lock(mutex_);
                    // Noted before the refusal below, so a refused request shows up in requests()
                    // as well.
                    requests_.push_back({thread, priority});
                }
                // sdbus-c++ sends an Error thrown from a method handler back to the caller as a
                // D-Bus error reply with this name and message.
                if (!grant) throw sdbus::Error("org.freedesktop.DBus.Error.AccessDenied", "Operation not permitted");
            });
        // Publishes the object, so it has to follow all the registrations. The event loop starts
        // after it, so no call is handled before the object is complete.
        object_->finishRegistration();
        connection_->enterEventLoopAsync();
    }
    // Stops the loop and waits for its thread before any member is destroyed. mutex_ and requests_
    // go before connection_, so a handler still running at that point would use dead members.
    ~FakeRealtimeKit() { connection_->leaveEventLoop(); }

    std::vector<Request> requests() const {
        const std::scoped_lock lock(mutex_);
        return requests_;
    }

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

std::string readLine(const std::string& path) {
    std::string line;
    std::getline(std::ifstream(path), line);
    return line;
}

// "Max realtime timeout  <soft>  <hard>  us" from /proc/PID/limits.
std::string realtimeTimeoutLimit(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    // rfind with position 0 is a test for a prefix. If no line matches, or the process is gone,
    // the empty result fails the caller's pattern.
    for (std::string line; std::getline(limits, line);)
        if (line.rfind("Max realtime timeout", 0) == 0) return line;
    return {};
}

// As a member of the derived class, realtimeKit_ is destroyed before session_ in the base class,
// which keeps the order its comment asks for.
class VelmoraRealtime : public VelmoraEndToEnd {
protected:
    void startWithRealtimeKit(bool grant) {
        SessionOptions options;
        options.gatherStandardError = true;
        // Brings the service up before the program is launched, so that it already owns its name
        // when the receiver thread asks. The bus address is not known any earlier than this.
        options.beforeLaunch = [&](PrivateBus& bus) {
            realtimeKit_ = std::make_unique<FakeRealtimeKit>(bus.address(), grant);
        };
        start(options);
        ASSERT_TRUE(velmora().waitForLine(kAdvertisingLine, kWait));
        ASSERT_TRUE(waitUntil([&] { return registered(); }, kWait));
    }

    // Goes before the session: its connection must leave the bus before the bus goes.
    std::unique_ptr<FakeRealtimeKit> realtimeKit_;
};

TEST_F(VelmoraRealtime, ReceiverThreadAsksRealtimeKitWithinItsLimits) {
    startWithRealtimeKit(true);
    const auto requests = realtimeKit_->requests();
    ASSERT_EQ(requests.size(), 1u);
    const pid_t pid = velmora().pid();
    // Looks the requested thread id up among the program's own tasks: this shows both that the id
    // belongs to this process and that it is the receiver's thread. A wrong id would read as an
    // empty line.
    EXPECT_EQ(readLine("/proc/" + std::to_string(pid) + "/task/" + std::to_string(requests[0].thread) + "/comm"),
              "velmora-recv");
    EXPECT_EQ(requests[0].priority, 5u);
    const std::string limit = std::to_string(FakeRealtimeKit::kMaxRunTime);
    // Soft and hard limit must both equal the maximum the fake announces, as in "Max realtime
    // timeout 200000 200000 us". RealtimeKit refuses a process whose limit is higher than that, so
    // it has to be in place before the request.
    EXPECT_THAT(realtimeTimeoutLimit(pid),
                ::testing::MatchesRegex(".* " + limit + " +" + limit + " +us *")) << "set before asking";
    EXPECT_EQ(velmora().count("normal priority"), 0u);
}

TEST_F(VelmoraRealtime, RefusalLeavesOneLineAndTheProgramRunning) {
    startWithRealtimeKit(false);
    // Exactly one request: the program takes the refusal as final and does not ask again while it
    // starts up.
    EXPECT_EQ(realtimeKit_->requests().size(), 1u);
    EXPECT_EQ(velmora().count("velmora: the pointer thread runs at normal priority"), 1u);
    aimAt(kWatch, 0, 0);
}

}  // namespace
}  // namespace velmora::test
