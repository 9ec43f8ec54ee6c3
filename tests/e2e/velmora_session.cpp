/*
 * Builds the surroundings one run of the program needs and takes them down again, and supplies the
 * aiming geometry and clock stamps tests compare against. The constructor brings up the display,
 * then the bus, then fresh directories, and changes this process's own environment before it
 * launches the program. Those changes stay in force for the session's whole life, and the
 * destructor undoes them from the saved values.
 */
#include "e2e/velmora_session.hpp"

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace velmora::test {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kReferenceHalfAngle = 25;  // degrees to a side edge at speed 1

double radians(double degrees) { return degrees * kPi / 180; }

// mkdtemp overwrites the trailing X's in place, so the pattern has to be a writable string, and it
// then holds the created path.
std::filesystem::path makeTemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

}  // namespace

double distance(ScreenPoint a, ScreenPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

ScreenPoint projectedOnMainDisplay(double aimLeft, double aimUp, double mainWidth, double mainHeight) {
    // Aiming left is positive but x grows rightwards, hence the minus. The clamp keeps the
    // tangents finite, short of 90 degrees.
    const double theta = radians(std::clamp(-aimLeft, -80.0, 80.0));
    const double phi = radians(std::clamp(aimUp, -80.0, 80.0));
    const double d = (mainWidth / 2) / std::tan(radians(kReferenceHalfAngle));
    // Turned sideways, the ray travels d / cos(theta) before it meets the plane, so the same
    // elevation lands further from the middle. With 1440 x 900, d is about 1544: an aim of (0,
    // 12.77) gives y = 450 - 350 = 100, and (25, 0) gives x = 0.
    return {mainWidth / 2 + d * std::tan(theta), mainHeight / 2 - d * std::tan(phi) / std::cos(theta)};
}

std::uint16_t watchStamp() {
    // Wraps about every 65.5 s: 70000 ms gives 4464.
    return static_cast<std::uint16_t>((monotonicNanoseconds() / 1000000u) % 65536u);
}

VelmoraSession::VelmoraSession(SessionOptions options) : home_(makeTemporaryDirectory()) {
    xvfb_ = std::make_unique<Xvfb>(options.xvfbArguments);
    if (!xvfb_->running()) throw std::runtime_error(xvfb_->failure());
    if (const std::string failure = setMonitors(xvfb_->displayName(), options.monitors); !failure.empty())
        throw std::runtime_error(failure);
    if (options.prepareDisplay) options.prepareDisplay(xvfb_->displayName());

    bus_ = std::make_unique<PrivateBus>(PrivateBusOptions{options.startBluetoothd, false});
    if (options.startBluetoothd && !options.poweredAtStart) bus_->setPowered(false);
    if (options.beforeLaunch) options.beforeLaunch(*bus_);

    const auto config = home_ / "config";
    const auto runtime = home_ / "runtime";
    std::filesystem::create_directory(config);
    std::filesystem::create_directory(runtime);
    // The XDG specification wants the runtime directory accessible to its owner alone.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    if (options.prepareConfigHome) options.prepareConfigHome(config);
    const auto set = [this](const char* name, const std::optional<std::string>& value) {
        const char* previous = std::getenv(name);
        // Saved before each change; a null value records that the variable was unset.
        savedEnvironment_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    };
    set("DISPLAY", options.withDisplay ? std::optional(xvfb_->displayName()) : std::nullopt);
    set("XDG_CONFIG_HOME", config.string());
    set("XDG_RUNTIME_DIR", runtime.string());
    // An X11 session unless the test says otherwise, whatever session runs the tests.
    set("WAYLAND_DISPLAY", std::nullopt);
    set("XDG_SESSION_TYPE", std::nullopt);
    // Comes last so that a test's values override the defaults above. A name set twice is also
    // saved twice.
    for (const auto& [name, value] : options.environment) set(name.c_str(), value);

    std::vector<std::string> command{options.program.value_or(VELMORA_BINARY)};
    command.insert(command.end(), options.arguments.begin(), options.arguments.end());
    velmora_ = std::make_unique<ChildProcess>(
        command,
        options.gatherStandardError ? ChildProcess::Gather::bothStreams
                                    : ChildProcess::Gather::standardOutput);
}

VelmoraSession::~VelmoraSession() {
    velmora_.reset();
    // Newest first: for a name saved twice, the oldest entry, holding the value from before the
    // session, is restored last.
    for (auto it = savedEnvironment_.rbegin(); it != savedEnvironment_.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
    bus_.reset();
    xvfb_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

std::unique_ptr<ChildProcess> VelmoraSession::startAnotherCopy() const {
    return std::make_unique<ChildProcess>(std::vector<std::string>{VELMORA_BINARY},
                                          ChildProcess::Gather::bothStreams);
}

bool VelmoraSession::waitUntilAdvertised(double timeout) {
    // Each wait gets the full timeout, so the call can take nearly twice as long; the second is
    // skipped if the line never appears.
    return velmora().waitForLine(kAdvertisingLine, timeout) &&
           waitUntil([&] { return !bus().snapshot()["applications"].empty(); }, timeout);
}

}  // namespace velmora::test
