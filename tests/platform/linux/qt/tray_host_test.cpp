// Whether a tray host is registered, asked of a StatusNotifierWatcher of the test's own
// on a private session bus.
#include "platform/linux/qt/tray_host.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <sdbus-c++/sdbus-c++.h>

#include "support/private_session_bus.hpp"

namespace velmora::linux_platform {
namespace {

using namespace std::chrono_literals;

constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr auto kTimeout = 2s;

// The watcher's one property the question reads, answering on its own thread.
class Watcher {
public:
    Watcher(const std::string& address, bool hostRegistered)
        : connection_(sdbus::createSessionBusConnectionWithAddress(address)),
          object_(sdbus::createObject(*connection_, "/StatusNotifierWatcher")) {
        object_->registerProperty("IsStatusNotifierHostRegistered").onInterface(kWatcherName).withGetter([hostRegistered] {
            return hostRegistered;
        });
        object_->finishRegistration();
        connection_->requestName(kWatcherName);
        connection_->enterEventLoopAsync();
    }

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
};

TEST(TrayHost, IsRegisteredOnlyWhenAWatcherSaysSo) {
    test::PrivateSessionBus bus;
    struct Case {
        const char* what;
        std::optional<bool> watcherSays;  // no watcher when absent
        bool registered;
    };
    const Case cases[] = {
        {"no watcher on the bus", std::nullopt, false},
        {"a watcher without a host", false, false},
        {"a watcher with a host", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Watcher> watcher;
        if (c.watcherSays) watcher.emplace(bus.address(), *c.watcherSays);
        EXPECT_EQ(statusNotifierHostRegistered(bus.address(), kTimeout), c.registered);
    }
}

// Through the session bus the program itself finds (sdbus-c++ leaks the connection when
// a bus named by address cannot be reached).
TEST(TrayHost, IsNotRegisteredWhereThereIsNoBus) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-bus", 1);
    EXPECT_FALSE(statusNotifierHostRegistered("", kTimeout));
    if (restore)
        setenv("DBUS_SESSION_BUS_ADDRESS", restore->c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace velmora::linux_platform
