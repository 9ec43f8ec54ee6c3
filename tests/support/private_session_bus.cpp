/*
 * Runs a private dbus-daemon as the session bus for the lifetime of one object. The constructor
 * writes a configuration into a new directory, waits for the daemon's address and then puts it in
 * the environment; the destructor undoes this in reverse.
 */
#include "support/private_session_bus.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "support/bus_config.hpp"
#include "support/child_process.hpp"

namespace velmora::test {
namespace {

constexpr double kStartTimeout = 5.0;  // s for the daemon to print its address
constexpr char kSessionBusVariable[] = "DBUS_SESSION_BUS_ADDRESS";

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-session-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    const auto config = directory_ / "session.conf";
    // With "unix:dir=" the daemon picks the socket name itself, so the address has to be read from
    // its output.
    std::ofstream(config) << busConfig("session", "unix:dir=" + directory_.string());

    daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "dbus-daemon", "--config-file=" + config.string(), "--print-address", "--nofork", "--nopidfile"});
    const auto address = daemon_->waitForLine("unix:", kStartTimeout);
    if (!address) throw std::runtime_error("dbus-daemon did not print its address");
    address_ = *address;

    // Changed last, so a daemon that fails to start leaves the variable as it was.
    if (const char* previous = std::getenv(kSessionBusVariable)) previousAddress_ = previous;
    setenv(kSessionBusVariable, address_.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
    daemon_.reset();
    // Without a saved value the variable was unset before, and is removed again.
    if (previousAddress_) {
        setenv(kSessionBusVariable, previousAddress_->c_str(), 1);
    } else {
        unsetenv(kSessionBusVariable);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

}  // namespace velmora::test
