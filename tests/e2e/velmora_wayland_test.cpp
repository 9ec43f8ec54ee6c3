// The real velmora binary in Wayland sessions: a headless sway (two outputs of different
// sizes, a wlroots virtual pointer), a virtual KWin (two outputs, the second at scale 2,
// fake input) and a headless gnome-shell (two monitors, the desktop portal, whose dialog
// the test answers as a user would), the fake bluetoothd on a private system bus, and a Wayland client of the
// test's own that covers each output and records the pointer events it gets. Xvfb stands
// in for the session's Xwayland, where Qt shows the tray and the panel.
#include <linux/input-event-codes.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "e2e/velmora_session.hpp"
#include "support/headless_gnome.hpp"
#include "support/headless_kwin.hpp"
#include "support/headless_sway.hpp"
#include "support/packets.hpp"
#include "support/private_bus.hpp"  // waitUntil
#include "support/screenshot.hpp"
#include "support/status_notifier_watcher.hpp"
#include "support/tray_menu.hpp"
#include "support/wayland_observer.hpp"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;
using Kind = WaylandSeen::Kind;

constexpr double kWait = 10;             // s: the longest any bounded wait may take
constexpr double kNear = 1.0;            // points: the pointer has arrived
constexpr auto kPacketInterval = 10ms;   // a watch streams about 100 aim samples a second
constexpr auto kStreamPause = 200ms;     // the program restarts the glide after 300 ms
constexpr char kWlrootsLine[] = "velmora: pointer events go through a wlroots virtual pointer (Wayland)";
constexpr char kKwinLine[] = "velmora: pointer events go through KWin's fake input (Wayland)";
constexpr char kPortalLine[] = "velmora: pointer events go through the desktop portal's RemoteDesktop (Wayland)";
constexpr char kGrantedLine[] = "velmora: the desktop granted remote interaction: the pointer moves";

// The X tests' layout: the main output LEFT and a taller RIGHT beside it.
const std::vector<OutputLayout> kSwayOutputs{{0, 0, 1440, 900}, {1440, 0, 1280, 1024}};
// GNOME's two monitors in mutter's order: the primary one, and a smaller one on its right.
const std::vector<OutputLayout> kGnomeOutputs{{0, 0, 1920, 1080}, {1920, 0, 1280, 720}};
// KWin's two 1440x900 outputs, the second at scale 2.
const std::vector<OutputLayout> kKwinOutputs{{0, 0, 1440, 900}, {1440, 0, 720, 450}};

// `p` held inside `o`, whose last column and row are at width - 1 and height - 1.
ScreenPoint heldOn(const OutputLayout& o, ScreenPoint p) {
    return {std::clamp(p.x, double(o.x), double(o.x + o.width - 1)),
            std::clamp(p.y, double(o.y), double(o.y + o.height - 1))};
}

// The program on `compositor`, with its standard error gathered.
std::unique_ptr<VelmoraSession> sessionOn(const WaylandCompositor& compositor, std::vector<std::string> arguments,
                                          std::vector<std::pair<std::string, std::string>> environment) {
    SessionOptions options;
    options.gatherStandardError = true;
    options.environment = std::move(environment);
    options.environment.emplace_back("WAYLAND_DISPLAY", compositor.socket());
    options.arguments = std::move(arguments);
    return std::make_unique<VelmoraSession>(options);
}

// The program on a compositor, a watch that aims and presses, and a Wayland client of the
// test's own that sees where the pointer goes.
class PointerOnWayland : public ::testing::Test {
protected:
    // Once the program advertises, the observer maps its surfaces on the compositor at
    // `socket`; the seat has a pointer once the program's exists.
    void observe(const std::string& socket) {
        ASSERT_TRUE(session_->waitUntilAdvertised(kWait));
        observer_ = std::make_unique<WaylandObserver>(socket);
        ASSERT_TRUE(waitUntil([&] {
            observer_->waitForEvents(0.01);
            return observer_->hasPointer();
        }, kWait)) << "the seat never got a pointer";
    }

    ChildProcess& velmora() { return session_->velmora(); }
    PrivateBus& bus() { return session_->bus(); }
    WaylandObserver& observer() { return *observer_; }

    bool pointerNear(ScreenPoint expected) {
        observer().waitForEvents(0);
        return distance(observer().pointer(), expected) <= kNear;
    }

    bool streamUntil(double aimLeft, double aimUp, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWait);
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::chrono::steady_clock::now() - lastAim_ > kStreamPause)
                bus().write(kWatch, aim(aimLeft + 2, aimUp + 2, watchStamp()));
            bus().write(kWatch, aim(aimLeft, aimUp, watchStamp()));
            lastAim_ = std::chrono::steady_clock::now();
            if (done()) return true;
            std::this_thread::sleep_for(kPacketInterval);
        }
        return done();
    }

    void aimAt(double aimLeft, double aimUp, ScreenPoint expected) {
        ASSERT_TRUE(streamUntil(aimLeft, aimUp, [&] { return pointerNear(expected); }))
            << "pointer at " << observer().pointer().x << ", " << observer().pointer().y << " instead of "
            << expected.x << ", " << expected.y;
    }

    // The events other than motion, after waiting for `count` of them.
    std::vector<WaylandSeen> nonMotions(std::size_t count) {
        std::vector<WaylandSeen> found;
        waitUntil([&] {
            observer().waitForEvents(0.05);
            found.clear();
            for (const auto& e : observer().seen())
                if (e.kind != Kind::motion) found.push_back(e);
            return found.size() >= count;
        }, kWait);
        return found;
    }

    // A click packet's press and release of `button`, both at `at`.
    void expectClickAt(const Bytes& packet, std::uint32_t button, ScreenPoint at) {
        observer().forget();
        bus().write(kWatch, packet);
        const auto buttons = nonMotions(2);
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[0].kind, Kind::press);
        EXPECT_EQ(buttons[1].kind, Kind::release);
        for (const auto& e : buttons) {
            EXPECT_EQ(e.button, button);
            EXPECT_LE(distance(e.at, at), kNear) << e.at.x << ", " << e.at.y;
        }
    }

    // Grab at `from`, aim to (aimLeft, aimUp), which is at `to`, and drop there: the left
    // button is held down all the way.
    void expectDrag(ScreenPoint from, double aimLeft, double aimUp, ScreenPoint to) {
        observer().forget();
        bus().write(kWatch, grab(true, watchStamp()));
        ASSERT_EQ(nonMotions(1).size(), 1u);
        ASSERT_TRUE(streamUntil(aimLeft, aimUp, [&] { return pointerNear(to); }));
        bus().write(kWatch, grab(false, watchStamp()));
        const auto drag = nonMotions(2);
        ASSERT_EQ(drag.size(), 2u);
        EXPECT_EQ(drag[0].kind, Kind::press);
        EXPECT_EQ(drag[0].button, static_cast<std::uint32_t>(BTN_LEFT));
        EXPECT_LE(distance(drag[0].at, from), kNear);
        EXPECT_EQ(drag[1].kind, Kind::release);
        EXPECT_LE(distance(drag[1].at, to), kNear);
        std::size_t draggedMotions = 0;
        bool held = false;
        for (const auto& e : observer().seen()) {
            if (e.kind == Kind::press) held = true;
            if (e.kind == Kind::release) held = false;
            if (held && e.kind == Kind::motion) {
                EXPECT_TRUE(e.leftHeld);
                ++draggedMotions;
            }
        }
        EXPECT_GT(draggedMotions, 0u);
    }

    // What the wheel did, summed once it has turned the axis by `axis` (or the wait ended),
    // and where the last of it happened: some compositors send each step as an event of its
    // own. Only wheel events were seen.
    WaylandSeen wheelTotal(double axis) {
        WaylandSeen total;
        waitUntil([&] {
            observer().waitForEvents(0.05);
            total = {};
            total.kind = Kind::wheel;
            for (const auto& e : observer().seen()) {
                if (e.kind == Kind::motion) continue;
                if (e.kind != Kind::wheel) total.kind = e.kind;
                total.steps += e.steps;
                total.axis += e.axis;
                total.at = e.at;
            }
            return total.axis == axis;
        }, kWait);
        EXPECT_EQ(total.kind, Kind::wheel);
        return total;
    }

    std::unique_ptr<WaylandCompositor> compositor_;
    std::unique_ptr<VelmoraSession> session_;
    std::unique_ptr<WaylandObserver> observer_;
    std::chrono::steady_clock::time_point lastAim_;
};

struct Session {
    const char* name;
    std::function<std::unique_ptr<WaylandCompositor>()> start;
    const char* startLine;
    std::vector<OutputLayout> outputs;
    // What two wheel steps up look like to a client: discrete steps and the axis value.
    std::int32_t twoStepsUp;
    double twoStepsUpAxis;
};

// Compositors that let the program move the pointer without asking: the main output is
// the first, at the layout's origin.
class VelmoraOnWayland : public PointerOnWayland, public ::testing::WithParamInterface<Session> {
protected:
    void start(std::vector<std::string> arguments = {},
               std::vector<std::pair<std::string, std::string>> environment = {}) {
        compositor_ = GetParam().start();
        session_ = sessionOn(*compositor_, std::move(arguments), std::move(environment));
    }

    void startAdvertising() {
        start();
        ASSERT_TRUE(velmora().waitForLine(GetParam().startLine, kWait)) << ::testing::PrintToString(velmora().lines());
        observe(compositor_->socket());
    }
};

TEST_P(VelmoraOnWayland, AimPacketsMoveThePointerOnTheMainOutputAndHoldAFarAimOnTheSecond) {
    ASSERT_NO_FATAL_FAILURE(startAdvertising());
    const auto& outputs = GetParam().outputs;
    ASSERT_EQ(observer().outputs().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(observer().outputs()[i].position.x, outputs[i].x);
        EXPECT_EQ(observer().outputs()[i].width, outputs[i].width);
        EXPECT_EQ(observer().outputs()[i].height, outputs[i].height);
    }
    struct Case {
        const char* what;
        double aimLeft;
        double aimUp;
        ScreenPoint expected;
    };
    const Case cases[] = {
        {"straight ahead: the main output's centre", 0, 0, {720, 450}},
        {"right and up on the main output", -10, 5, projectedOnMainDisplay(-10, 5)},
        {"far right and up: on the second output", -40, 10, projectedOnMainDisplay(-40, 10)},
        // Beyond the layout, nearest to the second output: held at its top right.
        {"farther: held in the second output", -60, 10, heldOn(outputs[1], projectedOnMainDisplay(-60, 10))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        aimAt(c.aimLeft, c.aimUp, c.expected);
    }
}

TEST_P(VelmoraOnWayland, ClicksDragAndWheelStepsReachTheClientUnderThePointer) {
    ASSERT_NO_FATAL_FAILURE(startAdvertising());
    const ScreenPoint centre{720, 450};
    aimAt(0, 0, centre);
    {
        SCOPED_TRACE("click");
        expectClickAt(click(watchStamp()), BTN_LEFT, centre);
    }
    {
        SCOPED_TRACE("right click");
        expectClickAt(rightClick(watchStamp()), BTN_RIGHT, centre);
    }
    // With nothing aiming, a right click lands where the pointer was last put.
    bus().write(kWatch, pause(true));
    ASSERT_TRUE(velmora().waitForLine("paused", kWait));
    {
        SCOPED_TRACE("right click, paused");
        expectClickAt(rightClick(watchStamp()), BTN_RIGHT, centre);
    }
    bus().write(kWatch, pause(false));
    ASSERT_TRUE(velmora().waitForLine("resumed", kWait));
    aimAt(0, 0, centre);
    expectDrag(centre, -8, 4, projectedOnMainDisplay(-8, 4));

    // 100 pixels up are two wheel steps; Wayland's axis grows downward.
    observer().forget();
    bus().write(kWatch, scroll(100));
    const WaylandSeen wheel = wheelTotal(GetParam().twoStepsUpAxis);
    EXPECT_EQ(wheel.steps, GetParam().twoStepsUp);
    EXPECT_DOUBLE_EQ(wheel.axis, GetParam().twoStepsUpAxis);
    // 30 more pixels make no step yet; 20 after them complete one.
    observer().forget();
    bus().write(kWatch, scroll(30));
    bus().write(kWatch, scroll(20));
    EXPECT_DOUBLE_EQ(wheelTotal(GetParam().twoStepsUpAxis / 2).axis, GetParam().twoStepsUpAxis / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, VelmoraOnWayland,
    ::testing::Values(
        Session{"Sway", [] { return std::make_unique<HeadlessSway>(kSwayOutputs); }, kWlrootsLine, kSwayOutputs,
                -2, -30},
        // KWin's fake input has no wheel steps: a plain axis value.
        Session{"Kwin", [] { return std::make_unique<HeadlessKwin>(VELMORA_BINARY); }, kKwinLine, kKwinOutputs,
                0, -30}),
    [](const ::testing::TestParamInfo<Session>& row) { return std::string(row.param.name); });

// How the monitors were shared in GNOME's dialog, which lists them in mutter's order and
// hands the portal the streams in the reverse of it.
struct GnomeSharing {
    const char* name;
    std::vector<std::size_t> listed;  // mutter's monitors in the order the desktop lists them
    std::vector<std::size_t> rows;    // the dialog's rows shared
    std::size_t centre;               // the monitor whose centre an aim of 0°, 0° reaches
    bool primaryMoves = false;        // then the desktop makes the other monitor primary
};

void PrintTo(const GnomeSharing& sharing, std::ostream* out) { *out << sharing.name; }

// GNOME asks the user which monitors to share; the aim's centre is the primary monitor
// whatever the order of the streams, and no button or wheel step goes astray. The cases
// share one desktop, which is the slowest part to start: each arranges its monitors and
// runs a program of its own.
class VelmoraOnGnome : public PointerOnWayland, public ::testing::WithParamInterface<GnomeSharing> {
protected:
    static void TearDownTestSuite() { desktop_.reset(); }

    static HeadlessGnome& desktop() {
        if (!desktop_) desktop_ = std::make_unique<HeadlessGnome>();
        return *desktop_;
    }

private:
    static std::unique_ptr<HeadlessGnome> desktop_;
};

std::unique_ptr<HeadlessGnome> VelmoraOnGnome::desktop_;

TEST_P(VelmoraOnGnome, AimsCentreIsThePrimaryMonitorAndEveryButtonAndWheelStepReachesTheClientUnderThePointer) {
    const GnomeSharing& sharing = GetParam();
    desktop().arrangeMonitors(0, sharing.listed);
    session_ = sessionOn(desktop(), {}, {});
    ASSERT_TRUE(velmora().waitForLine(kPortalLine, kWait));
    ASSERT_TRUE(desktop().allowPortalDialog(kWait, sharing.rows)) << "the portal's dialog did not show";
    ASSERT_TRUE(velmora().waitForLine(kGrantedLine, kWait)) << ::testing::PrintToString(velmora().lines());
    ASSERT_NO_FATAL_FAILURE(observe(desktop().socket()));

    const OutputLayout& monitor = kGnomeOutputs[sharing.centre];
    const auto onMonitor = [&](ScreenPoint p) { return ScreenPoint{p.x + monitor.x, p.y + monitor.y}; };
    const ScreenPoint centre = onMonitor({monitor.width / 2.0, monitor.height / 2.0});
    aimAt(0, 0, centre);
    EXPECT_EQ(velmora().count("the desktop's primary monitor is not among the monitors shared"),
              sharing.centre == 0 ? 0u : 1u)
        << ::testing::PrintToString(velmora().lines());

    // A click while the aim streams; then, with nothing aiming, a right click and two
    // wheel steps land where the pointer is.
    {
        SCOPED_TRACE("click");
        expectClickAt(click(watchStamp()), BTN_LEFT, centre);
    }
    bus().write(kWatch, pause(true));
    ASSERT_TRUE(velmora().waitForLine("paused", kWait));
    {
        SCOPED_TRACE("right click, paused");
        expectClickAt(rightClick(watchStamp()), BTN_RIGHT, centre);
    }
    observer().forget();
    bus().write(kWatch, scroll(100));
    const WaylandSeen wheel = wheelTotal(-20);
    EXPECT_EQ(wheel.steps, -2);
    EXPECT_LE(distance(wheel.at, centre), kNear) << "the wheel at " << wheel.at.x << ", " << wheel.at.y;
    bus().write(kWatch, pause(false));
    ASSERT_TRUE(velmora().waitForLine("resumed", kWait));

    // Dropped where an aim of 10° to the right and 5° up belongs on the aim's monitor.
    aimAt(0, 0, centre);
    expectDrag(centre, -10, 5, onMonitor(projectedOnMainDisplay(-10, 5, monitor.width, monitor.height)));

    if (sharing.primaryMoves) {
        SCOPED_TRACE("the other monitor made primary");
        desktop().arrangeMonitors(1, sharing.listed);
        const OutputLayout& other = kGnomeOutputs[1];
        aimAt(0, 0, {other.x + other.width / 2.0, other.y + other.height / 2.0});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, VelmoraOnGnome,
    ::testing::Values(
        // As the dialog lists them by default: the streams come with the primary monitor last.
        GnomeSharing{"BothPrimaryListedFirst", {0, 1}, {0, 1}, 0},
        GnomeSharing{"BothPrimaryListedLast", {1, 0}, {0, 1}, 0, true},
        GnomeSharing{"PrimaryAlone", {0, 1}, {0}, 0},
        // The primary monitor not shared: the other one is the aim's centre, and that is said.
        GnomeSharing{"OtherAlone", {0, 1}, {1}, 1}),
    [](const ::testing::TestParamInfo<GnomeSharing>& row) { return std::string(row.param.name); });

// sway's outputs change and go while the program runs.
class VelmoraOnChangingSway : public VelmoraOnWayland {
protected:
    HeadlessSway& sway() { return static_cast<HeadlessSway&>(*compositor_); }
};

TEST_P(VelmoraOnChangingSway, ANewMainOutputSizeTakesEffectAtTheNextSample) {
    ASSERT_NO_FATAL_FAILURE(startAdvertising());
    aimAt(0, 0, {720, 450});
    ASSERT_TRUE(sway().message({"output HEADLESS-1 mode 1280x720 position 0 0"}));
    // Straight ahead is the centre of the main output at its new size.
    aimAt(0, 0, {640, 360});
}

TEST_P(VelmoraOnChangingSway, ACompositorThatGoesAwayIsSaidOnceAndTheProgramRunsOn) {
    ASSERT_NO_FATAL_FAILURE(startAdvertising());
    aimAt(0, 0, {720, 450});
    observer_.reset();
    compositor_.reset();
    constexpr char kLost[] = "velmora: the connection to the Wayland compositor for pointer events is lost";
    ASSERT_TRUE(velmora().waitForLine(kLost, kWait));
    for (int i = 0; i < 20; ++i) {
        bus().write(kWatch, aim(i % 2 ? -5 : 5, 0, watchStamp()));
        std::this_thread::sleep_for(kPacketInterval);
    }
    bus().write(kWatch, click(watchStamp()));
    EXPECT_TRUE(velmora().waitForLine("click", kWait));
    EXPECT_EQ(velmora().count(kLost), 1u);
    EXPECT_EQ(velmora().waitForExit(0), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Sway, VelmoraOnChangingSway,
    ::testing::Values(Session{"Sway", [] { return std::make_unique<HeadlessSway>(kSwayOutputs); }, kWlrootsLine,
                              kSwayOutputs, -2, -30}),
    [](const ::testing::TestParamInfo<Session>& row) { return std::string(row.param.name); });

// Sessions in which the program's own means is missing or chosen by a setting.
class VelmoraStartUpOnWayland : public ::testing::Test {
protected:
    void start(std::unique_ptr<WaylandCompositor> compositor, std::vector<std::string> arguments,
               std::vector<std::pair<std::string, std::string>> environment = {}) {
        compositor_ = std::move(compositor);
        session_ = sessionOn(*compositor_, std::move(arguments), std::move(environment));
    }
    ChildProcess& velmora() { return session_->velmora(); }

    std::unique_ptr<WaylandCompositor> compositor_;
    std::unique_ptr<VelmoraSession> session_;
};

TEST_F(VelmoraStartUpOnWayland, ForcedMeansTheSessionLacksEndsStartUpWithStatusOne) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<WaylandCompositor>()> compositor;
        const char* input;
        std::vector<std::string> lineHolds;
    };
    const Case cases[] = {
        {"KWin's fake input on sway", [] { return std::make_unique<HeadlessSway>(kSwayOutputs); }, "input=kde",
         {"velmora: input=kde: the compositor does not offer org_kde_kwin_fake_input (it is not KWin)"}},
        {"a virtual pointer on KWin", [] { return std::make_unique<HeadlessKwin>(std::nullopt); }, "input=wlroots",
         {"velmora: input=wlroots: the compositor does not offer zwlr_virtual_pointer_manager_v1"}},
        {"KWin's fake input without the grant: how to grant it", [] { return std::make_unique<HeadlessKwin>(std::nullopt); },
         "input=kde", {"velmora: input=kde: KWin lets only programs it knows", std::string("Exec=") + VELMORA_BINARY + " ",
                       "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.compositor(), {c.input});
        EXPECT_EQ(velmora().waitForExit(kWait), 1);
        const auto lines = velmora().lines();
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        for (const auto& part : c.lineHolds) EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
        session_.reset();
        compositor_.reset();
    }
}

TEST_F(VelmoraStartUpOnWayland, StoredInputSettingForcesTheMeansAndAnArgumentWinsOverIt) {
    struct Case {
        const char* what;
        const char* stored;
        std::vector<std::string> arguments;
        const char* line;
    };
    const Case cases[] = {
        {"stored x11: XTEST through Xwayland", "x11", {}, "velmora: pointer events go through XTEST (X11 session)"},
        {"stored kde, argument wlroots", "kde", {"input=wlroots"}, kWlrootsLine},
        {"stored word unknown: auto", "mouse", {}, kWlrootsLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto config = std::filesystem::temp_directory_path() / ("velmora-input-" + std::to_string(getpid()));
        std::filesystem::create_directories(config / "velmora");
        std::ofstream(config / "velmora" / "velmora.conf") << "[General]\ninput=" << c.stored << "\n";
        start(std::make_unique<HeadlessSway>(kSwayOutputs), c.arguments, {{"XDG_CONFIG_HOME", config.string()}});
        EXPECT_TRUE(velmora().waitForLine(c.line, kWait));
        EXPECT_EQ(velmora().count("pointer events go through"), 1u);
        session_.reset();
        compositor_.reset();
        std::filesystem::remove_all(config);
    }
}

// A desktop panel's side of the tray on the session bus at `address`: it takes the
// program's item and clicks its menu's rows over DBusMenu, as a person does.
class TrayPanel {
public:
    explicit TrayPanel(const std::string& address)
        : watcher_(address), client_(sdbus::createSessionBusConnectionWithAddress(address)) {}

    // Opens the menu and clicks its top row labelled `label`, once the item has
    // registered within `timeout` seconds; whether there was such a row.
    bool choose(const std::string& label, double timeout) {
        if (!waitUntil([&] { return !watcher_.registrations().empty(); }, timeout)) return false;
        TrayMenu menu(*client_, watcher_.registrations().back());
        const auto row = rowLabelled(menu.open(), label);
        if (row) menu.click(row->id);
        return row.has_value();
    }

private:
    StatusNotifierWatcher watcher_;
    std::unique_ptr<sdbus::IConnection> client_;
};

// GNOME asks the user first; a user who cancels is told once what to do, and the menu's
// allow row shows the dialog again.
TEST_F(VelmoraStartUpOnWayland, GnomeDialogCancelledIsSaidOnceAndTheMenusAllowRowAsksAgain) {
    auto gnome = std::make_unique<HeadlessGnome>();
    HeadlessGnome& desktop = *gnome;
    // Before the program starts, so that its tray item goes to this panel.
    TrayPanel panel(desktop.sessionBusAddress());
    start(std::move(gnome), {});
    ASSERT_TRUE(velmora().waitForLine(kPortalLine, kWait));
    ASSERT_TRUE(desktop.cancelPortalDialog(kWait)) << "the portal's dialog did not show";
    constexpr char kCancelled[] = "velmora: the desktop's dialog was cancelled, so Velmora cannot move the pointer; "
                                  "choose \u201cAllow Velmora to Move the Pointer\u2026\u201d in its menu to be asked again";
    ASSERT_TRUE(velmora().waitForLine(kCancelled, kWait)) << ::testing::PrintToString(velmora().lines());
    // Start-up said what the dialog wants, on standard output.
    EXPECT_EQ(velmora().count("switch on \u201cAllow remote interaction\u201d and choose Share"), 1u);
    ASSERT_TRUE(session_->waitUntilAdvertised(kWait));
    for (int i = 0; i < 20; ++i) {
        session_->bus().write(kWatch, aim(i % 2 ? -5 : 5, 0, watchStamp()));
        std::this_thread::sleep_for(kPacketInterval);
    }
    session_->bus().write(kWatch, click(watchStamp()));
    EXPECT_TRUE(velmora().waitForLine("click", kWait));
    EXPECT_EQ(velmora().count(kCancelled), 1u);
    EXPECT_EQ(velmora().count(kGrantedLine), 0u);
    EXPECT_EQ(velmora().waitForExit(0), std::nullopt);

    ASSERT_TRUE(panel.choose("Allow Velmora to Move the Pointer\u2026", kWait)) << "no allow row in the menu";
    ASSERT_TRUE(desktop.allowPortalDialog(kWait)) << "the portal's dialog did not show again";
    ASSERT_TRUE(velmora().waitForLine(kGrantedLine, kWait)) << ::testing::PrintToString(velmora().lines());
    WaylandObserver observer(desktop.socket());
    // The observer's surfaces get the pointer once it moves over them.
    const auto moved = [&] {
        observer.waitForEvents(0.01);
        return std::any_of(observer.seen().begin(), observer.seen().end(),
                           [](const WaylandSeen& e) { return e.kind == Kind::motion; });
    };
    for (int i = 0; i < 1000 && !moved(); ++i) {
        session_->bus().write(kWatch, aim(i % 2 ? -5 : 5, 0, watchStamp()));
        std::this_thread::sleep_for(kPacketInterval);
    }
    ASSERT_TRUE(moved()) << "the pointer did not move after the grant";
    observer.forget();
    session_->bus().write(kWatch, click(watchStamp()));
    std::vector<WaylandSeen> buttons;
    waitUntil([&] {
        observer.waitForEvents(0.05);
        buttons.clear();
        for (const auto& e : observer.seen())
            if (e.kind != Kind::motion) buttons.push_back(e);
        return buttons.size() >= 2;
    }, kWait);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].kind, Kind::press);
    EXPECT_EQ(buttons[1].kind, Kind::release);
    for (const auto& e : buttons) EXPECT_EQ(e.button, static_cast<std::uint32_t>(BTN_LEFT));
}

// GNOME has no layer shell: the panel is an Xwayland window (Xvfb stands in, with GNOME's
// monitors and the work area its top bar leaves), and only the portal's screen casts
// say where the pointer is.
TEST_F(VelmoraStartUpOnWayland, GnomePanelShowsBelowTheTopBarAndOpensWhereTheCastsSayThePointerRests) {
    constexpr std::uint32_t kBackdrop = 0x3366cc;
    constexpr int kTopBar = 32;
    constexpr int kRows = 300;
    auto gnome = std::make_unique<HeadlessGnome>();
    HeadlessGnome& desktop = *gnome;
    compositor_ = std::move(gnome);
    SessionOptions options;
    options.gatherStandardError = true;
    options.environment.emplace_back("WAYLAND_DISPLAY", compositor_->socket());
    // As kGnomeOutputs: the primary monitor left of the other.
    options.monitors = {{"MAIN", 0, 0, 1920, 1080, true, true}, {"OTHER", 1920, 0, 1280, 720, false, false}};
    options.prepareDisplay = [](const std::string& display) {
        ASSERT_EQ(setMonitorWorkAreas(display, {{0, kTopBar, 1920, 1080 - kTopBar}, {1920, 0, 1280, 720}}), "");
        ASSERT_EQ(paintRoot(display, kBackdrop), "");
    };
    session_ = std::make_unique<VelmoraSession>(options);
    ASSERT_TRUE(velmora().waitForLine(kPortalLine, kWait));

    // What is drawn over the backdrop on the main monitor's top rows; whether it is a
    // body of this size in pixels, centred, its top on the top bar's lower edge.
    std::string seen = "nothing";
    const auto drawnAs = [&](int width, int height) {
        const auto picture = xScreenshot(session_->xvfb().displayName(), {0, 0, 1920, kRows});
        const auto box = picture ? picture->boundsOfAllBut(kBackdrop, kRows) : std::nullopt;
        seen = described(box);
        return box && box->y == kTopBar && std::abs(box->height - height) <= 1 && std::abs(box->width - width) <= 1 &&
               std::abs(2 * box->x + box->width - 1920) <= 2;
    };
    // Without a compositor the window is shaped to its opaque pixels, which leaves out the
    // antialiased outer columns: the band (68 × 24 points) and the expanded body (430 × 188)
    // show 6 points narrower.
    constexpr int kBandWidth = 68 - 6;
    constexpr int kExpandedWidth = 430 - 6;
    EXPECT_TRUE(waitUntil([&] { return drawnAs(kBandWidth, 24); }, kWait)) << "the collapsed band: " << seen;
    ASSERT_TRUE(desktop.allowPortalDialog(kWait)) << "the portal's dialog did not show";
    ASSERT_TRUE(velmora().waitForLine(kGrantedLine, kWait)) << ::testing::PrintToString(velmora().lines());
    EXPECT_TRUE(drawnAs(kBandWidth, 24)) << "the collapsed band once granted: " << seen;
    // A pointer glides over the main monitor (mutter's monitor 0, in its points) onto the
    // band, and away again.
    const auto glide = [&](std::initializer_list<std::pair<double, double>> path) {
        for (const auto& [x, y] : path) {
            desktop.user().moveTo(0, x, y);
            std::this_thread::sleep_for(100ms);
        }
    };
    glide({{400, 500}, {800, 200}, {960, kTopBar + 12}});
    EXPECT_TRUE(waitUntil([&] { return drawnAs(kExpandedWidth, 188); }, kWait))
        << "the expanded body: " << seen << "\n" << ::testing::PrintToString(velmora().lines());
    glide({{960, 400}, {900, 600}});
    EXPECT_TRUE(waitUntil([&] { return drawnAs(kBandWidth, 24); }, kWait)) << "collapsed again: " << seen;
    EXPECT_EQ(velmora().count("the panel does not open"), 0u) << ::testing::PrintToString(velmora().lines());
}

}  // namespace
}  // namespace velmora::test
