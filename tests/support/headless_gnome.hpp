#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/mutter_remote_input.hpp"
#include "support/private_session_bus.hpp"
#include "support/wayland_compositor.hpp"

namespace sdbus {
class IConnection;
}  // namespace sdbus

namespace velmora::test {

// A private GNOME session without a screen: gnome-shell --headless with two virtual
// monitors, mutter's 0 (1920x1080 at 0, 0, primary) and 1 (1280x720 at 1920, 0), on a
// session bus of its own that this process and the programs it starts share while it
// lives, a system bus of its own, PipeWire and WirePlumber for the screen casts, and the
// desktop portal with its GNOME backend. It leaves the Overview the shell starts in.
// Every process is ended by its id in the destructor. Throws if a part does not come up.
class HeadlessGnome final : public WaylandCompositor {
public:
    HeadlessGnome();
    ~HeadlessGnome() override;
    HeadlessGnome(const HeadlessGnome&) = delete;
    HeadlessGnome& operator=(const HeadlessGnome&) = delete;

    const std::string& socket() const override { return socket_; }
    const std::string& sessionBusAddress() const { return sessionBus_->address(); }
    // Answer the desktop portal's remote desktop dialog as a user would, once it shows
    // within `timeout` seconds: allowing shares the monitors of the dialog's `rows` (in
    // its order, which is mutter's) with "Allow remote interaction" switched on;
    // cancelling closes it. Whether the dialog showed.
    bool allowPortalDialog(double timeout, const std::vector<std::size_t>& rows = {0, 1});
    bool cancelPortalDialog(double timeout);
    // Applies the monitors' layout as GNOME's display settings do, with mutter's monitor
    // `primary` (0 or 1) primary and the two listed in the order `listed`, which mutter
    // keeps (and so does the portal's dialog). Throws when mutter refuses it.
    void arrangeMonitors(std::size_t primary, const std::vector<std::size_t>& listed);
    // Keys and pointer of a user at the desktop, on both monitors.
    MutterRemoteInput& user() { return *user_; }

private:
    // Whether the shell shows a window of this title that has the keyboard focus.
    bool focusedWindow(const std::string& title);
    std::unique_ptr<ChildProcess>& run(std::vector<std::string> argv);

    std::filesystem::path home_;
    std::unique_ptr<PrivateSessionBus> sessionBus_;
    std::vector<std::string> environment_;
    // In the order started; ended last first.
    std::vector<std::unique_ptr<ChildProcess>> processes_;
    std::string socket_;
    std::unique_ptr<sdbus::IConnection> introspection_;
    std::unique_ptr<MutterRemoteInput> user_;
};

}  // namespace velmora::test
