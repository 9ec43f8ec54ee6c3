#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sdbus {
class IConnection;
class IProxy;
}  // namespace sdbus

namespace velmora::test {

// Keys and the pointer through mutter's own remote desktop API (org.gnome.Mutter.
// RemoteDesktop, private to GNOME and granted without asking), for a test to answer the
// desktop's dialogs as a user would. Absolute motion goes through a screen cast of each
// monitor named. On the session bus at `busAddress`; use from one thread.
class MutterRemoteInput {
public:
    MutterRemoteInput(const std::string& busAddress, const std::vector<std::string>& monitors);
    ~MutterRemoteInput();
    MutterRemoteInput(const MutterRemoteInput&) = delete;
    MutterRemoteInput& operator=(const MutterRemoteInput&) = delete;

    // X keysyms, pressed in order and let go in reverse: {XK_Alt_L, XK_s} is Alt+S.
    void press(const std::vector<std::uint32_t>& keysyms);
    // Monitor-local logical coordinates.
    void moveTo(std::size_t monitor, double x, double y);
    // A Linux button code: BTN_LEFT.
    void click(std::int32_t button);

private:
    std::unique_ptr<sdbus::IConnection> bus_;
    std::unique_ptr<sdbus::IProxy> session_;
    std::unique_ptr<sdbus::IProxy> screenCast_;
    std::vector<std::string> streams_;
};

}  // namespace velmora::test
