#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora::test {

// A private Xvfb on a free display number (chosen by the server, -displayfd), with one
// screen wide enough for two monitors side by side. It does not reset when its last
// client leaves, so monitors set on it stay. Stopped in the destructor.
class Xvfb {
public:
    static constexpr const char* kScreenGeometry = "2720x1024x24";

    explicit Xvfb(std::vector<std::string> extraArguments = {});
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& displayName() const { return displayName_; }  // ":N"
    const std::string& failure() const { return failure_; }          // why it is not running

    // Ends the server now, as a crash or logout would.
    void stop();

private:
    pid_t pid_ = -1;
    std::string displayName_;
    std::string failure_;
};

// One client-defined RandR monitor, in root-window pixels.
struct MonitorLayout {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool primary = false;
    // Xvfb's only output is "screen"; assigning it to a monitor hides the automatic
    // monitor that otherwise covers the whole screen.
    bool withScreenOutput = false;
};

// LEFT 1440x900 at (0, 0), primary, with the output; RIGHT 1280x1024 at (1440, 0).
std::vector<MonitorLayout> sideBySideMonitors();

// Replaces every client-defined monitor of the display with these. Returns an empty
// string on success, else why not.
std::string setMonitors(const std::string& displayName, const std::vector<MonitorLayout>& monitors);

// Publishes on the root window the work area of each monitor, in the order of `areas`,
// as mutter does for its top bar through Xwayland (_GTK_WORKAREAS_D0); paints the root
// window `rgb` (0xRRGGBB). Return an empty string on success, else why not.
struct WorkArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
std::string setMonitorWorkAreas(const std::string& displayName, const std::vector<WorkArea>& areas);
std::string paintRoot(const std::string& displayName, std::uint32_t rgb);

// Calls `done` until it answers true or the timeout passes; returns its last answer.
bool pollUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(3));

}  // namespace velmora::test
