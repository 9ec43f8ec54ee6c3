// The real program when the world around it fails: it is asked to end while it holds a
// drag, its X server goes away, its settings file cannot be used.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/velmora_session.hpp"
#include "support/packets.hpp"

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

}  // namespace
}  // namespace velmora::test
