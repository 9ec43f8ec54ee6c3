// The real program when the world around it fails: it is asked to end while it holds a
// drag, its X server, system bus or tray host goes away, its settings file cannot be used.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "e2e/velmora_session.hpp"
#include "support/packets.hpp"
#include "support/private_session_bus.hpp"
#include "support/status_notifier_watcher.hpp"
#include "support/tray_menu.hpp"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

constexpr double kWait = 10;  // s: the longest any bounded wait may take
constexpr auto kPacketInterval = 10ms;

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr char kSettingsFile[] = "velmora/velmora.conf";  // under XDG_CONFIG_HOME

void writeSettings(const std::filesystem::path& config, const std::string& text) {
    std::filesystem::create_directories((config / kSettingsFile).parent_path());
    std::ofstream(config / kSettingsFile, std::ios::binary) << text;
}


constexpr char kNotReadyLine[] = "Bluetooth not ready (state 0). Turn it on / allow access.";

// A desktop panel on a private session bus: its watcher takes the program's tray item,
// and it opens the menu and clicks rows as a person does.
class TrayHost {
public:
    TrayHost()
        : bus_(std::make_unique<PrivateSessionBus>()),
          watcher_(std::make_unique<StatusNotifierWatcher>(bus_->address())) {}

    // The panel restarts: its watcher leaves the bus and a new one takes the name.
    void restartWatcher() {
        watcher_.reset();
        watcher_ = std::make_unique<StatusNotifierWatcher>(bus_->address());
    }
    // The session's bus itself ends.
    void endBus() {
        watcher_.reset();
        client_.reset();
        bus_.reset();
    }

    std::size_t registrations() const { return watcher_->registrations().size(); }

    // The top rows of the menu, after AboutToShow as a panel opens it.
    std::vector<MenuRow> openMenu() { return menu().open(); }
    void click(std::int32_t id) { menu().click(id); }

private:
    TrayMenu menu() {
        if (!client_) client_ = sdbus::createSessionBusConnectionWithAddress(bus_->address());
        const auto all = watcher_->registrations();
        if (all.empty()) throw std::runtime_error("no tray item registered");
        return TrayMenu(*client_, all.back());
    }

    std::unique_ptr<PrivateSessionBus> bus_;
    std::unique_ptr<StatusNotifierWatcher> watcher_;
    std::unique_ptr<sdbus::IConnection> client_;
};

class VelmoraFaults : public ::testing::Test {
protected:
    void start(SessionOptions options = {}) {
        session_ = std::make_unique<VelmoraSession>(std::move(options));
        x_ = std::make_unique<XObserver>(session_->xvfb().displayName());
        ASSERT_TRUE(session_->waitUntilAdvertised(kWait));
    }

    // Streams straight-ahead aim samples until the program has the watch.
    void streamUntilConnected() {
        ASSERT_TRUE(waitUntil([&] {
            session_->bus().write(kWatch, aim(0, 0, watchStamp()));
            std::this_thread::sleep_for(kPacketInterval);
            return velmora().printed("watch connected");
        }, kWait));
    }

    ChildProcess& velmora() { return session_->velmora(); }

    // Aims until the pointer rests within a pixel of where (aimLeft, aimUp) lands. After a
    // gap the first sample only anchors the glide, so one a little off goes first.
    bool pointerReaches(double aimLeft, double aimUp) {
        const ScreenPoint target = projectedOnMainDisplay(aimLeft, aimUp);
        session_->bus().write(kWatch, aim(aimLeft + 2, aimUp + 2, watchStamp()));
        return waitUntil([&] {
            session_->bus().write(kWatch, aim(aimLeft, aimUp, watchStamp()));
            std::this_thread::sleep_for(kPacketInterval);
            return distance(x_->pointer(), target) <= 1.0;
        }, kWait);
    }

    // Declared first, so the program (which uses it) ends before it.
    std::unique_ptr<TrayHost> tray_;
    std::unique_ptr<VelmoraSession> session_;
    std::unique_ptr<XObserver> x_;
};

struct EndSignal {
    const char* name;
    int number;
};

class VelmoraEndsOnSignal : public VelmoraFaults, public ::testing::WithParamInterface<EndSignal> {};

// Killed or logged out in the middle of a drag, the program used to leave the left
// button pressed on the X server and end by the signal.
TEST_P(VelmoraEndsOnSignal, ReleasesAHeldDragAndExitsCleanly) {
    const auto record = std::filesystem::temp_directory_path() /
                        ("velmora-end-" + std::to_string(getpid()) + ".velmora");
    SessionOptions options;
    options.arguments = {"--record", record.string()};
    start(options);
    streamUntilConnected();
    session_->bus().write(kWatch, grab(true, watchStamp()));
    ASSERT_TRUE(velmora().waitForLine("grab", kWait));
    ASSERT_TRUE(waitUntil([&] { return x_->leftButtonDown(); }, kWait));
    // Still streaming when the signal comes.
    for (int i = 0; i < 10; ++i) session_->bus().write(kWatch, aim(-1, 1, watchStamp()));

    ASSERT_EQ(kill(velmora().pid(), GetParam().number), 0);
    EXPECT_EQ(velmora().waitForExit(kWait), 0);
    EXPECT_FALSE(x_->leftButtonDown());
    const std::string script = contents(record);
    std::filesystem::remove(record);
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(script.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Signals, VelmoraEndsOnSignal,
                         ::testing::Values(EndSignal{"SIGTERM", SIGTERM}, EndSignal{"SIGINT", SIGINT},
                                           EndSignal{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<EndSignal>& row) { return row.param.name; });

TEST_F(VelmoraFaults, XServerGoingAwayEndsWithOneLineAndStatusOne) {
    const std::string settings = "[General]\nspeed=1.5\npinned=true\n";
    SessionOptions options;
    options.gatherStandardError = true;
    options.prepareConfigHome = [&](const std::filesystem::path& config) { writeSettings(config, settings); };
    start(options);
    streamUntilConnected();
    // Start-up's last line (no tray host on the test's bus) can come after the stream began.
    ASSERT_TRUE(velmora().waitForLine("no tray host is registered", kWait));
    const std::size_t linesBefore = velmora().lines().size();

    x_.reset();
    session_->xvfb().stop();
    for (int i = 0; i < 20; ++i) session_->bus().write(kWatch, aim(1, 1, watchStamp()));
    EXPECT_EQ(velmora().waitForExit(kWait), 1);
    const auto lines = velmora().lines();
    const std::vector<std::string> after(lines.begin() + static_cast<long>(linesBefore), lines.end());
    ASSERT_EQ(after.size(), 1u) << ::testing::PrintToString(after);
    EXPECT_NE(after[0].find("X server"), std::string::npos) << after[0];
    EXPECT_EQ(contents(session_->configHome() / kSettingsFile), settings);
}

TEST_F(VelmoraFaults, SettingsFileThatIsADirectoryGivesOneLineAndTheDefaults) {
    SessionOptions options;
    options.gatherStandardError = true;
    options.prepareConfigHome = [](const std::filesystem::path& config) {
        std::filesystem::create_directories(config / kSettingsFile);
    };
    start(options);
    const std::string file = (session_->configHome() / kSettingsFile).string();
    EXPECT_EQ(velmora().count("velmora: cannot read the settings file " + file + "; using the defaults"), 1u);
    // Speed 1, the default: straight ahead lands on the main display's centre. The first
    // sample only anchors the glide, so it is one a little off.
    const ScreenPoint centre = projectedOnMainDisplay(0, 0);
    session_->bus().write(kWatch, aim(2, 2, watchStamp()));
    EXPECT_TRUE(waitUntil([&] {
        session_->bus().write(kWatch, aim(0, 0, watchStamp()));
        std::this_thread::sleep_for(kPacketInterval);
        return distance(x_->pointer(), centre) <= 1.0;
    }, kWait)) << x_->pointer().x << ", " << x_->pointer().y;
    EXPECT_EQ(velmora().waitForExit(0), std::nullopt);
}


// The system's dbus-daemon restarted under a running session: Bluetooth is unknown while
// it is gone, the watchdog on the pointer's thread still runs, and the program registers
// and advertises with the bluetoothd on the new bus.
TEST_F(VelmoraFaults, SystemBusGoingAwayIsUnknownUntilItIsBackThenAdvertisesAgain) {
    SessionOptions options;
    options.gatherStandardError = true;
    start(options);
    streamUntilConnected();
    ASSERT_TRUE(pointerReaches(-5, 3));

    session_->bus().stopBus();
    EXPECT_TRUE(velmora().waitForLine(kNotReadyLine, kWait));
    EXPECT_TRUE(velmora().waitForLine("lost the system bus", kWait));
    // Silence from the watch is noticed by the pointer thread's watchdog.
    EXPECT_TRUE(velmora().waitForLine("watch lost", kWait));
    EXPECT_EQ(velmora().waitForExit(0), std::nullopt);

    session_->bus().startBus();
    ASSERT_TRUE(velmora().waitForCount(kAdvertisingLine, 2, kWait));
    ASSERT_TRUE(waitUntil([&] {
        const auto held = session_->bus().snapshot();
        return held["applications"].size() == 1 && held["advertisements"].size() == 1;
    }, kWait));
    EXPECT_TRUE(session_->bus().printed("application registered"));
    EXPECT_EQ(velmora().count("lost the system bus"), 1u);
    // The watch streams again and the pointer follows.
    EXPECT_TRUE(pointerReaches(4, -2));
    EXPECT_EQ(velmora().count("watch connected"), 2u);
}

// The panel that hosts tray items restarts: the item registers with the new watcher,
// and the pointer never stops following the watch.
TEST_F(VelmoraFaults, TrayItemComesBackWithANewWatcherAndThePointerKeepsMoving) {
    tray_ = std::make_unique<TrayHost>();
    start();
    ASSERT_TRUE(waitUntil([&] { return tray_->registrations() == 1; }, kWait));
    streamUntilConnected();

    tray_->restartWatcher();
    EXPECT_TRUE(pointerReaches(-6, 2));
    EXPECT_TRUE(waitUntil([&] { return tray_->registrations() == 1; }, kWait))
        << "the tray item did not register with the new watcher";
    EXPECT_TRUE(rowLabelled(tray_->openMenu(), "Keep Notch Panel Open"));

    // Without any session bus the pointer still follows and the program goes on.
    tray_->endBus();
    EXPECT_TRUE(pointerReaches(3, 4));
    EXPECT_EQ(velmora().waitForExit(0), std::nullopt);
}

TEST_F(VelmoraFaults, MenuChoiceThatCannotBeStoredSaysSoOnceAndHoldsInMemory) {
    tray_ = std::make_unique<TrayHost>();
    SessionOptions options;
    options.gatherStandardError = true;
    // A directory where the file should be: neither read nor written, whoever runs this.
    options.prepareConfigHome = [](const std::filesystem::path& config) {
        std::filesystem::create_directories(config / kSettingsFile);
    };
    start(options);
    ASSERT_TRUE(waitUntil([&] { return tray_->registrations() == 1; }, kWait));
    const std::string line = "velmora: cannot write the settings file " +
                             (session_->configHome() / kSettingsFile).string() +
                             "; changes hold until velmora ends";

    for (const int expected : {1, 0, 1}) {
        const auto pin = rowLabelled(tray_->openMenu(), "Keep Notch Panel Open");
        ASSERT_TRUE(pin);
        tray_->click(pin->id);
        EXPECT_TRUE(waitUntil([&] {
            const auto row = rowLabelled(tray_->openMenu(), "Keep Notch Panel Open");
            return row && row->toggleState == expected;
        }, kWait)) << "the pin did not become " << expected;
    }
    EXPECT_TRUE(velmora().waitForLine(line, kWait));
    EXPECT_EQ(velmora().count(line), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(session_->configHome() / kSettingsFile));
    EXPECT_EQ(velmora().waitForExit(0), std::nullopt);
}

}  // namespace
}  // namespace velmora::test
