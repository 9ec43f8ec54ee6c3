#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

namespace velmora::test {

// Who called RegisterStatusNotifierItem, and with what.
struct Registration {
    std::string sender;    // the caller's unique name
    std::string argument;  // a service name or an object path
};

// The panel's side of the tray protocol on the session bus at `address`, enough for Qt
// to see a host and register with it. Answers on its own thread, so Qt's blocking probes
// never wait for Qt's own loop. Destroying it takes its name off the bus.
class StatusNotifierWatcher {
public:
    explicit StatusNotifierWatcher(const std::string& address);
    ~StatusNotifierWatcher();
    StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
    StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

    std::vector<Registration> registrations() const;

private:
    void registerItem(const std::string& argument);

    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    mutable std::mutex mutex_;
    std::vector<Registration> registrations_;
    std::vector<std::string> items_;
};

}  // namespace velmora::test
