#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_interface;

namespace velmora::linux_platform {

class EventLoopQueue;

// One connection of our own to a Wayland compositor, with its registry's globals. Its
// events are read by the loop it is served on; until then, by roundtrip(). Once the
// compositor goes away one line goes to standard error (naming `purpose`) and lost()
// holds; nothing reconnects. Used from one thread at a time: created on any, then the
// loop's only (serveOn hands it over).
class WaylandConnection {
public:
    struct Global {
        std::uint32_t name = 0;
        std::string interface;
        std::uint32_t version = 0;
    };

    struct OpenResult {
        std::unique_ptr<WaylandConnection> connection;  // absent when it cannot connect
        std::string error;                              // why, in one line
    };
    // Connects to the display named, or $WAYLAND_DISPLAY when the name is empty, and
    // reads the globals offered.
    static OpenResult open(const std::string& displayName, std::string purpose);

    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    const std::vector<Global>& globals() const { return globals_; }
    bool offers(const std::string& interface) const;
    // Binds the first global of that interface at its version, capped at maxVersion;
    // nullptr when it is not offered.
    void* bind(const wl_interface& interface, std::uint32_t maxVersion);
    void* bind(const Global& global, const wl_interface& interface, std::uint32_t maxVersion);

    // Called for globals that come and go after open() (outputs plugged in or removed).
    void onGlobalAdded(std::function<void(const Global&)> handler) { added_ = std::move(handler); }
    void onGlobalRemoved(std::function<void(std::uint32_t name)> handler) { removed_ = std::move(handler); }

    // Sends what is queued and handles every answer; false once the connection is lost.
    bool roundtrip();
    // Sends what is queued without waiting.
    void flush();
    bool lost() const { return lost_; }
    // For a loop of the caller's own: reads what the compositor sent, once its socket is
    // readable, and handles it; false once the connection is lost.
    bool dispatch();

    // Call on the loop's thread: from now on the loop reads the compositor's events.
    void serveOn(EventLoopQueue& loop);

private:
    WaylandConnection(wl_display* display, std::string purpose);
    void readReady(short revents);
    void markLost();

    static void global(void* data, wl_registry* registry, std::uint32_t name,
                       const char* interface, std::uint32_t version);
    static void globalRemove(void* data, wl_registry* registry, std::uint32_t name);

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    std::string purpose_;
    std::vector<Global> globals_;
    std::function<void(const Global&)> added_;
    std::function<void(std::uint32_t)> removed_;
    bool lost_ = false;
};

}  // namespace velmora::linux_platform
