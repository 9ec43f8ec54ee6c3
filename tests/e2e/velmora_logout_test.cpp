// A logout ends the program together with the servers of its session: the X server or the
// compositor (and its Xwayland), the session bus. The program's own end races the servers
// going, so each end runs several times. Every run must be over within 2 s by the orderly
// path (the watchdog's cut is for libraries that hang, and none may here), without a
// crash, and the next start must find the instance lock free. VELMORA_PROGRAM runs another
// build instead of this one's (an older one, to see it hang).
#include <linux/input-event-codes.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/velmora_session.hpp"
#include "platform/linux/base/instance_lock.hpp"
#include "support/packets.hpp"
#include "support/private_session_bus.hpp"
#include "support/socket_listener.hpp"
#include "support/status_notifier_watcher.hpp"
#ifdef VELMORA_WAYLAND
#include "support/headless_gnome.hpp"
#include "support/headless_kwin.hpp"
#include "support/headless_sway.hpp"
#include "support/wayland_observer.hpp"
#endif

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

constexpr double kWait = 10;      // s: the longest a start or a bounded wait may take
constexpr double kEndLimit = 2;   // s: from the signals to the program gone
constexpr int kX11Runs = 10;
constexpr auto kPacketInterval = 10ms;
constexpr char kCutShort[] = "velmora: cut the end short";

std::string programUnderTest() {
    const char* other = std::getenv("VELMORA_PROGRAM");
    return other && *other ? other : VELMORA_BINARY;
}

// The user's XDG_RUNTIME_DIR across logins, where the instance lock lives.
class RuntimeFolder {
public:
    RuntimeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-logins-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~RuntimeFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

pid_t listenerOf(const std::string& socket) {
    const auto pid = socketListener(socket);
    if (!pid) throw std::runtime_error("nothing listens on " + socket);
    return *pid;
}

pid_t xServerOf(VelmoraSession& session) {
    return listenerOf("/tmp/.X11-unix/X" + session.xvfb().displayName().substr(1));
}

struct End {
    std::optional<int> status;  // none while the program still runs kEndLimit after the signals
    double seconds = 0;         // until it was reaped and its output read
};

struct Ending {
    pid_t process;
    int signal = SIGTERM;
};

// Ends each of `processes` back to back, in this order, as a session manager ends a
// session; then a bounded wait for the program to be gone.
End ended(ChildProcess& program, const std::vector<Ending>& processes) {
    const auto start = std::chrono::steady_clock::now();
    for (const Ending& e : processes) kill(e.process, e.signal);
    End end;
    end.status = program.waitForExit(kEndLimit);
    end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return end;
}

// The program and the servers ended together, the program signalled first in even runs
// and last in odd ones.
End endedWith(ChildProcess& program, std::vector<Ending> servers, int run) {
    servers.insert(run % 2 == 0 ? servers.begin() : servers.end(), Ending{program.pid()});
    return ended(program, servers);
}

// Gone in time by the orderly path (status 0 for the signal, or 1 for the lost display
// when that came first; never a signal's or a crash's), leaving the instance lock free.
void expectOrderlyEnd(const End& end, const ChildProcess& program, const RuntimeFolder& runtime) {
    ASSERT_TRUE(end.status) << "still running " << kEndLimit << " s after the signals: "
                            << ::testing::PrintToString(program.lines());
    EXPECT_TRUE(*end.status == 0 || *end.status == 1) << "status " << *end.status;
    EXPECT_EQ(program.count(kCutShort), 0u) << ::testing::PrintToString(program.lines());
    linux_platform::InstanceLock::Result lock;
    linux_platform::InstanceLock::take(runtime.path().string(), lock);
    EXPECT_TRUE(lock.acquired) << "the instance lock is still held";
}

// The slowest end of a loop, for the log.
class SlowestEnd {
public:
    explicit SlowestEnd(std::string what) : what_(std::move(what)) {}
    ~SlowestEnd() { std::printf("[ figures  ] %s: slowest end of %d: %.3f s\n", what_.c_str(), runs_, slowest_); }
    void add(const End& end) {
        ++runs_;
        slowest_ = std::max(slowest_, end.seconds);
    }

private:
    std::string what_;
    int runs_ = 0;
    double slowest_ = 0;
};

// Aims straight ahead until the program has the watch.
bool streamUntilConnected(VelmoraSession& session) {
    return waitUntil([&] {
        session.bus().write(kWatch, aim(0, 0, watchStamp()));
        std::this_thread::sleep_for(kPacketInterval);
        return session.velmora().printed("watch connected");
    }, kWait);
}

SessionOptions loginOptions(const RuntimeFolder& runtime) {
    SessionOptions options;
    options.gatherStandardError = true;
    options.program = programUnderTest();
    options.environment = {{"XDG_RUNTIME_DIR", runtime.path().string()}};
    return options;
}

// The user's desktop around the program on X11: the session bus and a tray host on it.
struct X11Desktop {
    PrivateSessionBus bus;
    std::unique_ptr<StatusNotifierWatcher> tray = std::make_unique<StatusNotifierWatcher>(bus.address());
};

struct X11Logout {
    const char* name;
    bool sessionBusEnds;
    bool systemBusEnds;  // a shutdown
    int runs;
};

class LogoutOnX11 : public ::testing::TestWithParam<X11Logout> {
protected:
    RuntimeFolder runtime_;
};

// The hang: the pointer thread found the lost X server and Xlib kept its display
// locked for it, so the main thread's XCloseDisplay waited for ever.
TEST_P(LogoutOnX11, EveryRunEndsWithinTwoSecondsAndTheNextStartSucceeds) {
    SlowestEnd slowest(GetParam().name);
    for (int run = 0; run < GetParam().runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        X11Desktop desktop;
        VelmoraSession session(loginOptions(runtime_));
        // Started while the last run's copy held the lock, it would have left at once.
        ASSERT_TRUE(session.waitUntilAdvertised(kWait)) << ::testing::PrintToString(session.velmora().lines());
        ASSERT_TRUE(waitUntil([&] { return desktop.tray->registrations().size() == 1; }, kWait));
        std::vector<Ending> servers{{xServerOf(session)}};
        if (GetParam().sessionBusEnds) {
            // The panel goes first, as its connection cannot outlive the bus here.
            desktop.tray.reset();
            servers.push_back({listenerOf(busSocketPath(desktop.bus.address()))});
        }
        if (GetParam().systemBusEnds) servers.push_back({listenerOf(busSocketPath(session.bus().address()))});
        const End end = endedWith(session.velmora(), servers, run);
        slowest.add(end);
        ASSERT_NO_FATAL_FAILURE(expectOrderlyEnd(end, session.velmora(), runtime_));
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, LogoutOnX11,
                         ::testing::Values(X11Logout{"XServer", false, false, kX11Runs},
                                           X11Logout{"XServerAndSessionBus", true, false, 4},
                                           X11Logout{"Shutdown", true, true, 2}),
                         [](const ::testing::TestParamInfo<X11Logout>& row) { return std::string(row.param.name); });

// Killed outright (SIGKILL, as a session manager does after its grace time), the program
// leaves its lock file behind, naming a process that no longer runs: no obstacle.
TEST(LogoutByKill, LockLeftByAKilledProgramDoesNotBlockTheNextStart) {
    RuntimeFolder runtime;
    VelmoraSession first(loginOptions(runtime));
    ASSERT_TRUE(first.waitUntilAdvertised(kWait));
    kill(first.velmora().pid(), SIGKILL);
    ASSERT_EQ(first.velmora().waitForExit(kWait), 128 + SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(runtime.path() / "velmora.lock"));

    VelmoraSession next(loginOptions(runtime));
    EXPECT_TRUE(next.waitUntilAdvertised(kWait)) << ::testing::PrintToString(next.velmora().lines());
}

// A frozen X server keeps the end waiting for its answers: on the main thread, where Qt
// asks it something, or on the pointer thread, which asks where the pointer is before it
// lets go of a drag. The watchdog cuts the end short in time.
TEST(LogoutOnFrozenX11, EndIsCutShortWithinTwoSeconds) {
    RuntimeFolder runtime;
    VelmoraSession session(loginOptions(runtime));
    ASSERT_TRUE(session.waitUntilAdvertised(kWait));
    XObserver x(session.xvfb().displayName());
    ASSERT_TRUE(streamUntilConnected(session));
    session.bus().write(kWatch, grab(true, watchStamp()));
    ASSERT_TRUE(waitUntil([&] { return x.leftButtonDown(); }, kWait));

    const pid_t server = xServerOf(session);
    kill(server, SIGSTOP);
    const End end = ended(session.velmora(), {{session.velmora().pid()}});
    kill(server, SIGCONT);
    ASSERT_TRUE(end.status) << "still running " << kEndLimit << " s after the signal";
    EXPECT_EQ(*end.status, 0);
    EXPECT_EQ(session.velmora().count(kCutShort), 1u) << ::testing::PrintToString(session.velmora().lines());
}

#ifdef VELMORA_WAYLAND
constexpr char kGrantedLine[] = "velmora: the desktop granted remote interaction: the pointer moves";

// A Wayland session: the compositor, the Xwayland that Xvfb stands in for, and in some runs
// the session bus end with the program.
struct WaylandLogout {
    const char* name;
    std::function<std::unique_ptr<WaylandCompositor>()> start;
    const char* startLine;
    int runs;
    int compositorEnd;  // the signal that ends it at once
    // Where the desktop asks the user first: answers it, granting everything.
    std::function<void(WaylandCompositor&)> grant = {};
    // The session bus the program shares with the desktop, where the test can end it.
    std::function<std::string(WaylandCompositor&)> sessionBus = {};
};

class LogoutOnWayland : public ::testing::TestWithParam<WaylandLogout> {
protected:
    RuntimeFolder runtime_;
};

TEST_P(LogoutOnWayland, EveryRunEndsWithinTwoSecondsAndTheNextStartSucceeds) {
    SlowestEnd slowest(GetParam().name);
    for (int run = 0; run < GetParam().runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        auto compositor = GetParam().start();
        SessionOptions options = loginOptions(runtime_);
        options.environment.emplace_back("WAYLAND_DISPLAY", compositor->socket());
        VelmoraSession session(options);
        ASSERT_TRUE(session.velmora().waitForLine(GetParam().startLine, kWait))
            << ::testing::PrintToString(session.velmora().lines());
        if (GetParam().grant) {
            GetParam().grant(*compositor);
            ASSERT_TRUE(session.velmora().waitForLine(kGrantedLine, kWait))
                << ::testing::PrintToString(session.velmora().lines());
        }
        ASSERT_TRUE(session.waitUntilAdvertised(kWait)) << ::testing::PrintToString(session.velmora().lines());
        std::vector<Ending> servers{{listenerOf(compositor->socket()), GetParam().compositorEnd},
                                    {xServerOf(session)}};
        if (GetParam().sessionBus && run % 2 == 1)
            servers.push_back({listenerOf(busSocketPath(GetParam().sessionBus(*compositor)))});
        const End end = endedWith(session.velmora(), servers, run);
        slowest.add(end);
        ASSERT_NO_FATAL_FAILURE(expectOrderlyEnd(end, session.velmora(), runtime_));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, LogoutOnWayland,
    ::testing::Values(
        WaylandLogout{"Sway", [] { return std::make_unique<HeadlessSway>(std::vector<OutputLayout>{{0, 0, 1440, 900}}); },
                      "velmora: pointer events go through a wlroots virtual pointer (Wayland)", 4, SIGTERM},
        WaylandLogout{"Kwin", [] { return std::make_unique<HeadlessKwin>(programUnderTest()); },
                      "velmora: pointer events go through KWin's fake input (Wayland)", 3, SIGTERM},
        // With its session bus still there, gnome-shell takes seconds over SIGTERM.
        WaylandLogout{"Gnome", [] { return std::make_unique<HeadlessGnome>(); },
                      "velmora: pointer events go through the desktop portal's RemoteDesktop (Wayland)", 3, SIGKILL,
                      [](WaylandCompositor& c) {
                          ASSERT_TRUE(static_cast<HeadlessGnome&>(c).allowPortalDialog(kWait))
                              << "the portal's dialog did not show";
                      },
                      [](WaylandCompositor& c) { return static_cast<HeadlessGnome&>(c).sessionBusAddress(); }}),
    [](const ::testing::TestParamInfo<WaylandLogout>& row) { return std::string(row.param.name); });

// Xwayland going alone is a lost display too: the compositor still takes the release of
// a held drag before the program ends.
TEST(LogoutOfXwayland, DragIsLetGoOfThroughTheCompositorBeforeTheEnd) {
    RuntimeFolder runtime;
    HeadlessSway sway({{0, 0, 1440, 900}});
    SessionOptions options = loginOptions(runtime);
    options.environment.emplace_back("WAYLAND_DISPLAY", sway.socket());
    VelmoraSession session(options);
    ASSERT_TRUE(session.waitUntilAdvertised(kWait)) << ::testing::PrintToString(session.velmora().lines());
    WaylandObserver observer(sway.socket());
    const auto seen = [&](WaylandSeen::Kind kind) {
        observer.waitForEvents(0.01);
        return std::any_of(observer.seen().begin(), observer.seen().end(), [&](const WaylandSeen& e) {
            return e.kind == kind && (kind == WaylandSeen::Kind::motion || e.button == BTN_LEFT);
        });
    };
    ASSERT_TRUE(waitUntil([&] {
        session.bus().write(kWatch, aim(0, 0, watchStamp()));
        std::this_thread::sleep_for(kPacketInterval);
        return seen(WaylandSeen::Kind::motion);
    }, kWait)) << "the pointer never reached the observer";
    session.bus().write(kWatch, grab(true, watchStamp()));
    ASSERT_TRUE(waitUntil([&] { return seen(WaylandSeen::Kind::press); }, kWait));

    const End end = ended(session.velmora(), {{xServerOf(session)}});
    ASSERT_TRUE(end.status) << "still running " << kEndLimit << " s after the signal";
    EXPECT_EQ(*end.status, 1);
    EXPECT_TRUE(waitUntil([&] { return seen(WaylandSeen::Kind::release); }, kWait));
    EXPECT_EQ(session.velmora().count(kCutShort), 0u) << ::testing::PrintToString(session.velmora().lines());
}
#endif

}  // namespace
}  // namespace velmora::test
