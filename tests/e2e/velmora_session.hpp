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
#include "support/xvfb.hpp"

struct _XDisplay;

namespace velmora::test {

constexpr char kAdvertisingLine[] = "Advertising. Open Sardune on your Apple Watch.";
constexpr char kServiceUuid[] = "6B1E0001-9F4C-4C2A-9B8E-3D2A1C0F5E01";
constexpr char kPacketUuid[] = "6B1E0002-9F4C-4C2A-9B8E-3D2A1C0F5E01";
constexpr char kNotifyUuid[] = "6B1E0003-9F4C-4C2A-9B8E-3D2A1C0F5E01";
constexpr char kWatch[] = "/org/bluez/hci0/dev_00_00_5E_00_53_A1";
constexpr char kOtherWatch[] = "/org/bluez/hci0/dev_00_00_5E_00_53_B2";

// A point of the X root window (the main display, LEFT, has its top left at 0, 0, so
// this is also the program's global display space).
struct ScreenPoint {
    double x = 0;
    double y = 0;
};
double distance(ScreenPoint a, ScreenPoint b);

// Where an aim of (aimLeft, aimUp) degrees lands on LEFT, 1440x900 at (0, 0), at
// speed 1: the plane at the distance that puts 25 degrees on a side edge.
ScreenPoint projectedOnMainDisplay(double aimLeft, double aimUp);

// The watch's millisecond clock: this process's monotonic milliseconds modulo 65536.
std::uint16_t watchStamp();

struct SessionOptions {
    bool startBluetoothd = true;
    bool poweredAtStart = true;
    bool withDisplay = true;
    // Standard error is gathered with standard output (for the start-up failure line).
    bool gatherStandardError = false;
    // Runs once the bus is up, before the program starts: to put more services on it.
    std::function<void(PrivateBus&)> beforeLaunch;
};

// One run of the real program against its own servers: Xvfb with the monitors LEFT
// (1440x900 at 0, 0, primary) and RIGHT (1280x1024 at 1440, 0), a private system bus
// with the fake bluetoothd, and the velmora binary with DISPLAY, DBUS_SYSTEM_BUS_ADDRESS
// and fresh XDG_CONFIG_HOME and XDG_RUNTIME_DIR. Throws if a server does not come up.
class VelmoraSession {
public:
    explicit VelmoraSession(SessionOptions options = {});
    ~VelmoraSession();
    VelmoraSession(const VelmoraSession&) = delete;
    VelmoraSession& operator=(const VelmoraSession&) = delete;

    Xvfb& xvfb() { return *xvfb_; }
    PrivateBus& bus() { return *bus_; }
    ChildProcess& velmora() { return *velmora_; }
    // Waits until the program says it advertises and bluetoothd holds its application.
    bool waitUntilAdvertised(double timeout);

private:
    std::filesystem::path home_;
    std::unique_ptr<Xvfb> xvfb_;
    std::unique_ptr<PrivateBus> bus_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
    std::unique_ptr<ChildProcess> velmora_;
};

// What one X client sees: pointer motion over the root window, and the button and
// motion events of windows it makes. Use from one thread.
struct SeenEvent {
    enum class Kind { press, release, motion };
    Kind kind = Kind::motion;
    unsigned long window = 0;
    unsigned int button = 0;  // X's numbering (1 left, 3 right), for presses and releases
    bool leftHeld = false;    // button 1 was down when it happened
    ScreenPoint at;           // root coordinates
    std::uint64_t receivedAt = 0;  // CLOCK_MONOTONIC ns when this client read it
};

class XObserver {
public:
    explicit XObserver(const std::string& displayName);
    ~XObserver();
    XObserver(const XObserver&) = delete;
    XObserver& operator=(const XObserver&) = delete;

    ScreenPoint pointer();

    // Maps a borderless window that takes button presses over this rectangle and waits
    // until it is shown. Returns its id.
    unsigned long openWindow(int x, int y, int width, int height);

    // Reads the events that have arrived, without waiting, and adds them to seen().
    void takeEvents();
    // Waits up to `timeout` seconds for events to arrive; then takes them.
    void waitForEvents(double timeout);
    const std::vector<SeenEvent>& seen() const { return seen_; }
    void forget() { seen_.clear(); }

    int connectionNumber() const;

private:
    _XDisplay* display_;
    std::vector<SeenEvent> seen_;
};

}  // namespace velmora::test
