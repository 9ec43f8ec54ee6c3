#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/private_bus.hpp"
#include "support/x_observer.hpp"
#include "support/xvfb.hpp"

namespace velmora::test {

constexpr char kAdvertisingLine[] = "Advertising. Open Sardune on your Apple Watch.";
constexpr char kServiceUuid[] = "6B1E0001-9F4C-4C2A-9B8E-3D2A1C0F5E01";
constexpr char kPacketUuid[] = "6B1E0002-9F4C-4C2A-9B8E-3D2A1C0F5E01";
constexpr char kNotifyUuid[] = "6B1E0003-9F4C-4C2A-9B8E-3D2A1C0F5E01";
constexpr char kWatch[] = "/org/bluez/hci0/dev_00_00_5E_00_53_A1";
constexpr char kOtherWatch[] = "/org/bluez/hci0/dev_00_00_5E_00_53_B2";

// The main display, LEFT, has its top left at the root's (0, 0): a ScreenPoint is also
// a point of the program's global display space.
double distance(ScreenPoint a, ScreenPoint b);

// Where an aim of (aimLeft, aimUp) degrees lands on a main display of this size at (0, 0)
// (LEFT's unless told), at speed 1: the plane at the distance that puts 25 degrees on a
// side edge.
ScreenPoint projectedOnMainDisplay(double aimLeft, double aimUp, double mainWidth = 1440, double mainHeight = 900);

// The watch's millisecond clock: this process's monotonic milliseconds modulo 65536.
std::uint16_t watchStamp();

struct SessionOptions {
    bool startBluetoothd = true;
    bool poweredAtStart = true;
    bool withDisplay = true;
    // The program's arguments.
    std::vector<std::string> arguments;
    // More arguments for Xvfb, e.g. to leave an extension out.
    std::vector<std::string> xvfbArguments;
    // Xvfb's monitors, and what else the display needs before the program starts.
    std::vector<MonitorLayout> monitors = sideBySideMonitors();
    std::function<void(const std::string& displayName)> prepareDisplay;
    // Standard error is gathered with standard output (for the start-up failure line).
    bool gatherStandardError = false;
    // Runs once the bus is up, before the program starts: to put more services on it.
    std::function<void(PrivateBus&)> beforeLaunch;
    // More for the program's environment (WAYLAND_DISPLAY, say).
    std::vector<std::pair<std::string, std::string>> environment;
    // Runs with the program's XDG_CONFIG_HOME, made and empty, before the program starts.
    std::function<void(const std::filesystem::path&)> prepareConfigHome;
    // Another build of the program to run instead of this one's (to compare two builds).
    std::optional<std::string> program;
};

// One run of the real program against its own servers: Xvfb with the monitors LEFT
// (1440x900 at 0, 0, primary) and RIGHT (1280x1024 at 1440, 0) unless told others, a
// private system bus with the fake bluetoothd, and the velmora binary with DISPLAY,
// DBUS_SYSTEM_BUS_ADDRESS and fresh XDG_CONFIG_HOME and XDG_RUNTIME_DIR. Throws if a
// server does not come up.
class VelmoraSession {
public:
    explicit VelmoraSession(SessionOptions options = {});
    ~VelmoraSession();
    VelmoraSession(const VelmoraSession&) = delete;
    VelmoraSession& operator=(const VelmoraSession&) = delete;

    Xvfb& xvfb() { return *xvfb_; }
    PrivateBus& bus() { return *bus_; }
    ChildProcess& velmora() { return *velmora_; }
    // Another copy of the program in the same surroundings, both streams gathered.
    std::unique_ptr<ChildProcess> startAnotherCopy() const;
    // The program's XDG_CONFIG_HOME.
    std::filesystem::path configHome() const { return home_ / "config"; }
    // Waits until the program says it advertises and bluetoothd holds its application.
    bool waitUntilAdvertised(double timeout);

private:
    std::filesystem::path home_;
    std::unique_ptr<Xvfb> xvfb_;
    std::unique_ptr<PrivateBus> bus_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
    std::unique_ptr<ChildProcess> velmora_;
};


}  // namespace velmora::test
