#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velmora::test {

class ChildProcess;  // support/child_process.hpp

// A private dbus-daemon standing in for the session bus. It starts no services on
// demand, so nothing of the host's desktop answers on it. While it lives,
// DBUS_SESSION_BUS_ADDRESS in this process names it (set it up before the code under
// test first connects); the destructor stops the daemon and puts the variable back.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

private:
    std::filesystem::path directory_;
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
    std::optional<std::string> previousAddress_;
};

}  // namespace velmora::test
