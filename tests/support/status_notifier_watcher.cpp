/*
 * Serves a tray watcher object on a session bus and records the registration calls it gets. The
 * connection's event loop thread runs the handlers, while the test reads the results from its own
 * thread through registrations(); mutex_ guards the two lists they share. Repeated registrations
 * are kept as separate entries, in order of arrival.
 */
#include "support/status_notifier_watcher.hpp"

#include <cstdint>

namespace velmora::test {
namespace {

constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";

}  // namespace

StatusNotifierWatcher::StatusNotifierWatcher(const std::string& address)
    : connection_(sdbus::createSessionBusConnectionWithAddress(address)),
      object_(sdbus::createObject(*connection_, kWatcherPath)) {
    object_->registerMethod("RegisterStatusNotifierItem")
        .onInterface(kWatcherName)
        .implementedAs([this](const std::string& argument) { registerItem(argument); });
    // Always true, so a program that looks for a tray host finds one.
    object_->registerProperty("IsStatusNotifierHostRegistered").onInterface(kWatcherName).withGetter([] {
        return true;
    });
    object_->registerProperty("ProtocolVersion").onInterface(kWatcherName).withGetter([] {
        return std::int32_t{0};
    });
    object_->registerProperty("RegisteredStatusNotifierItems").onInterface(kWatcherName).withGetter([this] {
        std::lock_guard lock(mutex_);
        return items_;
    });
    object_->registerSignal("StatusNotifierItemRegistered").onInterface(kWatcherName).withParameters<std::string>();
    // The object is complete before the name is taken, and the loop starts last: a client that
    // sees the name may call at once and must find every method and property in place.
    object_->finishRegistration();
    connection_->requestName(kWatcherName);
    connection_->enterEventLoopAsync();
}

// The loop's thread may be inside one of the object's handlers: it stops first.
StatusNotifierWatcher::~StatusNotifierWatcher() { connection_->leaveEventLoop(); }

// Returns a copy made under the lock, so the caller can go through it while the loop thread adds
// more.
std::vector<Registration> StatusNotifierWatcher::registrations() const {
    std::lock_guard lock(mutex_);
    return registrations_;
}

void StatusNotifierWatcher::registerItem(const std::string& argument) {
    // The current message exists only while a handler runs, so the sender has to be read here. A
    // path argument is joined to it: ":1.42" and "/StatusNotifierItem" give
    // ":1.42/StatusNotifierItem".
    const std::string sender = object_->getCurrentlyProcessedMessage()->getSender();
    // Items name either their service or, on the caller's connection, their path.
    const std::string item = argument.starts_with('/') ? sender + argument : argument;
    {
        std::lock_guard lock(mutex_);
        registrations_.push_back({sender, argument});
        items_.push_back(item);
    }
    // Sent after the lock is released, so the bus call does not hold up a reader of the lists.
    object_->emitSignal("StatusNotifierItemRegistered").onInterface(kWatcherName).withArguments(item);
}

}  // namespace velmora::test
