/*
 * Offers a GATT application and an advertisement to bluetoothd and passes a central's writes to a
 * PeripheralDelegate. A lost bus and the changes BluetoothdWatch reports lead to refresh, which
 * follows the adapter, tells the delegate a new state and reconciles the two registrations. The
 * receiver's own calls alter the exported objects, mark a registration as wanted or not, and post
 * one shared reconcile. Writes arrive in writeValue, where StreamingCentral decides whose are
 * accepted; one that expects a reply is parked by id until respond is called.
 */
#include "platform/linux/bluez/bluez_peripheral.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/linux/base/bus_names.hpp"
#include "platform/linux/base/event_loop_queue.hpp"
#include "platform/linux/base/failure_report.hpp"
#include "platform/linux/base/monotonic_clock.hpp"
#include "platform/linux/bluez/advertisement.hpp"
#include "platform/linux/bluez/bluetoothd_watch.hpp"
#include "platform/linux/bluez/bluez_names.hpp"
#include "platform/linux/bluez/bluez_registration.hpp"
#include "platform/linux/bluez/gatt_application.hpp"
#include "platform/linux/bluez/streaming_central.hpp"
#include "platform/linux/bluez/system_bus_link.hpp"
#include "platform/linux/bluez/write_value_call.hpp"
#include "platform/stderr_log.hpp"

namespace velmora::linux_platform {
namespace {

// Only the centrals that wrote matter; while any program scans, every other device
// nearby changes its signal strength several times a second.
std::string devicePropertiesRule(const std::string& device) {
    // The path is put between the quotes as it is, which is why watchDevice turns away a path that
    // contains one.
    return "type='signal',sender='org.bluez',path='" + device +
           "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
           "arg0='org.bluez.Device1'";
}

constexpr char kWhere[] = "velmora: BlueZ peripheral";

}  // namespace

struct BluezPeripheral::Impl final : GattEvents {
    Impl(EventLoopQueue& queue, const Clock& clock, BluezPeripheralOptions options);

    void start(PeripheralDelegate& delegate);
    void opened(sdbus::IConnection& connection);
    void lost();
    void closing();

    void onRegistrationFailed(const std::string& method, const sdbus::Error& error,
                              std::optional<double> retryIn);
    void onAdvertisementReleased();

    void writeValue(sdbus::MethodCall call) override;
    void startNotify() override;
    void stopNotify() override;
    void onDevicePropertiesChanged(sdbus::Message& message);
    void onDeviceGone(const std::string& device);
    void watchDevice(const std::string& device);
    void forgetCentrals();
    void dropWrite(sdbus::MethodCall& call, double now);

    void refresh();
    void reconcile();
    void reconcileSoon();
    std::optional<double> retryDeadline() const;

    EventLoopQueue& queue;
    const Clock& clock;
    const BluezPeripheralOptions options;
    PeripheralDelegate* delegate = nullptr;
    // The last state told to the delegate; none until the first.
    std::optional<ManagerState> reported;
    stderr_log::SaidOnce diagnosed;

    // The order of the members matters: bluetoothd is built from bus, options and diagnosed, so
    // they stand above it, and what uses the connection stands below and is destroyed earlier.
    SystemBusLink bus;
    BluetoothdWatch bluetoothd;
    StreamingCentral centrals;

    // What we export and register
    std::unique_ptr<GattApplication> application;
    // Like the application, null while no connection is open; the public methods check for that.
    std::unique_ptr<Advertisement> advertisement;
    BluezRegistration applicationRegistration;
    BluezRegistration advertisementRegistration;
    // True from posting a reconcile until it begins to run.
    bool reconcileScheduled = false;

    // The centrals' links, by the path of each that wrote.
    std::map<std::string, sdbus::Slot> deviceMatches;
    // Not reset with a new bus or central, so a late answer cannot match a newer write.
    std::uint64_t lastRequestId = 0;
    // Only calls that expect a reply wait here for the receiver's answer.
    std::map<std::uint64_t, sdbus::MethodCall> pendingReplies;
    // Handed to the receiver; kept so that a write costs no allocation of its own.
    std::vector<WriteRequest> batch;
};

// The callbacks capture `this` while members are still being built, so none may run before
// construction ends; start sets the bus going. The two registrations differ in interface, method
// names and object path, and share reconcile and the failure handler.
BluezPeripheral::Impl::Impl(EventLoopQueue& loop, const Clock& uptime,
                            BluezPeripheralOptions chosen)
    : queue(loop), clock(uptime), options(chosen),
      bus(loop, uptime,
          {[this](sdbus::IConnection& connection) { opened(connection); }, [this] { lost(); },
           [this] { closing(); }, [this] { return retryDeadline(); },
           [this] {
               // A registration whose pause has ended is tried again.
               if (retryDeadline()) reconcile();
           }}),
      bluetoothd(bus, options.adapter,
                 diagnosed,
                 {[this] { forgetCentrals(); }, [this] { refresh(); }}),
      applicationRegistration(
          {bluez::kGattManager, "RegisterApplication", "UnregisterApplication",
           GattApplication::path()},
          uptime, [this] { reconcile(); },
          [this](const std::string& method, const sdbus::Error& error,
                 std::optional<double> retryIn) { onRegistrationFailed(method, error, retryIn); }),
      advertisementRegistration(
          {bluez::kAdvertisingManager, "RegisterAdvertisement", "UnregisterAdvertisement",
           Advertisement::path()},
          uptime, [this] { reconcile(); },
          [this](const std::string& method, const sdbus::Error& error,
                 std::optional<double> retryIn) { onRegistrationFailed(method, error, retryIn); }) {}

void BluezPeripheral::Impl::start(PeripheralDelegate& receiver) {
    // Set before the bus starts, because what the bus reports can end in a call to the delegate.
    // Only a pointer is kept: the receiver has to outlive its use here.
    delegate = &receiver;
    bus.start();
}

// A new bus holds none of our registrations.
void BluezPeripheral::Impl::opened(sdbus::IConnection& connection) {
    applicationRegistration.forget();
    advertisementRegistration.forget();
    application = std::make_unique<GattApplication>(connection, bluetoothd.gate(), *this, options.secure);
    advertisement = std::make_unique<Advertisement>(connection, bluetoothd.gate(),
                                                    [this] { onAdvertisementReleased(); });
    // Comes last: once an adapter is reported the receiver adds its services, and addService does
    // nothing without an application object.
    bluetoothd.open(connection);
}

void BluezPeripheral::Impl::lost() {
    // Goes first, so that the refresh below works out the state from a bus already known to be
    // gone.
    bluetoothd.busLost();
    forgetCentrals();
    refresh();
}

// Everything that refers to the connection goes before it.
void BluezPeripheral::Impl::closing() {
    // Calls still waiting for an answer belong to this connection and are dropped without a reply.
    forgetCentrals();
    bluetoothd.close();
    application.reset();
    advertisement.reset();
}

void BluezPeripheral::Impl::onRegistrationFailed(const std::string& method,
                                                 const sdbus::Error& error,
                                                 std::optional<double> retryIn) {
    // Denied access says something about the whole of bluetoothd rather than one registration, so
    // it becomes part of the state and reaches the delegate through refresh.
    if (error.getName() == dbus::kAccessDenied) {
        diagnosed.say("access", "the system bus denies this user access to bluetoothd");
        bluetoothd.accessDenied();
        refresh();
        return;
    }
    std::string line = "bluetoothd refused " + method + " (" + error.getName() +
                       ": " + error.getMessage() + ")";
    if (retryIn) {
        // The cast cuts off fractions, so a pause of 2.5 would read as "2 s".
        line += "; trying again in " + std::to_string(static_cast<int>(*retryIn)) +
                " s, then at pauses doubling up to " +
                std::to_string(static_cast<int>(BluezRegistration::kLongestRetry)) + " s";
    }
    // The key leaves out the pause, so the same refusal after a longer wait counts as the same
    // cause.
    diagnosed.say(method + " " + error.getName() + " " + error.getMessage(), line);
}

void BluezPeripheral::Impl::onAdvertisementReleased() {
    // The registration must learn of the release before refresh reconciles it.
    advertisementRegistration.released();
    diagnosed.say("released",
             "bluetoothd released the advertisement; it is registered again after a "
             "pause, or once the adapter is back");
    refresh();
}

void BluezPeripheral::Impl::writeValue(sdbus::MethodCall call) {
    WriteValueCall written = readWriteValue(call);
    const double now = clock.now();
    const StreamingCentral::Write write = centrals.write(written.device, now);
    // A dropped write gets no id and never reaches the delegate.
    if (write == StreamingCentral::Write::dropped) return dropWrite(call, now);
    // Needs the device's path, so it comes before the path is moved into the batch. A failure to
    // watch is guarded on its own.
    if (write == StreamingCentral::Write::firstFromCentral)
        runGuarded(kWhere, [&] { watchDevice(written.device); });

    batch.clear();
    // Each batch holds one write. It is refilled by the next, so no reference into it may be kept
    // beyond the delegate's call.
    batch.push_back({std::move(written.value), std::move(written.device), ++lastRequestId});
    // Parked before the delegate is called, so that respond already works from within
    // writeRequestsReceived. A write without a reply gets an id too, but no entry here.
    if (!call.doesntExpectReply()) pendingReplies.emplace(batch.front().id, std::move(call));
    runGuarded(kWhere, [&] { delegate->writeRequestsReceived(batch); });
}

// bluetoothd has acknowledged a write without response over the air before it calls
// us, and it expects no reply: such a write is dropped without a word. One that waits
// for a reply is told why.
void BluezPeripheral::Impl::dropWrite(sdbus::MethodCall& call, double now) {
    if (!call.doesntExpectReply())
        call.createErrorReply(sdbus::Error(bluez::kNotPermitted, "Another central is streaming"))
            .send();
    const auto report = centrals.dropped(now);
    // The refusal has already gone out, so a drop without a report is still answered.
    if (!report) return;
    stderr_log::say("dropped " + std::to_string(report->writes) + " write(s) from other centrals while " +
                    (report->streamer.empty() ? std::string("a central") : report->streamer) + " streams");
}

void BluezPeripheral::Impl::watchDevice(const std::string& device) {
    // A D-Bus object path starts with a slash, and a quote would end the path early in the match
    // rule. Anything else goes unwatched, though its write is still delivered.
    if (device.empty() || device.front() != '/' || device.find('\'') != std::string::npos) return;
    deviceMatches.emplace(device, bus.connection().addMatch(devicePropertiesRule(device),
                                                            [this](sdbus::Message& message) {
        runGuarded(kWhere, [&] { onDevicePropertiesChanged(message); });
    }));
}

void BluezPeripheral::Impl::onDevicePropertiesChanged(sdbus::Message& message) {
    if (!bluetoothd.fromBluez(message)) return;
    std::string interface;
    BluezProperties changed;
    // PropertiesChanged also carries a list of invalidated names, which is left unread.
    message >> interface >> changed;
    if (interface != bluez::kDevice) return;
    // Only an explicit false means departure; a change without Connected, such as a new signal
    // strength, is passed over.
    const auto connected = changed.find("Connected");
    if (connected != changed.end() && connected->second.containsValueOfType<bool>() &&
        !connected->second.get<bool>())
        onDeviceGone(message.getPath());
}

// A central's departure, or a daemon that knows none of them.
void BluezPeripheral::Impl::forgetCentrals() {
    // Empties everything kept per central but does not tell the delegate; a caller that has a
    // departure to report does so itself.
    for (auto& [device, match] : deviceMatches) bus.retire(std::move(match));
    deviceMatches.clear();
    // From here on, respond finds no entry for these writes and sends nothing.
    pendingReplies.clear();
    centrals.forget();
}

void BluezPeripheral::Impl::startNotify() { centrals.subscribed(); }

void BluezPeripheral::Impl::stopNotify() {
    const auto departure = centrals.unsubscribed();
    // With no departure to report, the links and the waiting replies stay as they are.
    if (!departure) return;
    forgetCentrals();
    runGuarded(kWhere, [&] { delegate->centralUnsubscribed(departure->central); });
}

void BluezPeripheral::Impl::onDeviceGone(const std::string& device) {
    // On false the match stays in place and the delegate is not told.
    if (!centrals.gone(device)) return;
    if (const auto match = deviceMatches.find(device); match != deviceMatches.end()) {
        // This match's own handler is running at this moment, so the slot is handed to the bus
        // link before the entry is erased instead of being destroyed with it.
        bus.retire(std::move(match->second));
        deviceMatches.erase(match);
    }
    runGuarded(kWhere, [&] { delegate->centralUnsubscribed(device); });
}

void BluezPeripheral::Impl::refresh() {
    // Must come first: the state, the messages and the reconcile below all depend on the adapter
    // in use.
    if (bluetoothd.followAdapter()) {
        // Another adapter or another bluetoothd holds none of our registrations.
        applicationRegistration.forget();
        advertisementRegistration.forget();
    }
    const auto& adapterPath = bluetoothd.adapterPath();
    // Applies when the configured adapter is missing and another has taken its place; with no
    // adapter at all there is nothing to name.
    if (options.adapter && adapterPath && !bluetoothd.adapters().has(*options.adapter))
        diagnosed.say("unknown adapter", "there is no Bluetooth adapter " + *options.adapter +
                                        " (adapter=); using " + *adapterPath);
    const auto state = bluetoothd.state(reported);
    if (state == ManagerState::unsupported) {
        // Without any adapter there is nothing to choose, and the line about Low Energy is not
        // said.
        if (const auto chosen = bluetoothd.adapters().chosen(options.adapter))
            diagnosed.say("no LE " + chosen->first,
                     "the Bluetooth adapter " + chosen->first +
                         " has no Bluetooth Low Energy support; the watch cannot connect "
                         "through it");
    }
    // An unknown state is not passed on and leaves the last reported one standing.
    if (state && state != reported) {
        // Recorded before the call, so that a refresh set off from within it does not report the
        // same state twice.
        reported = state;
        runGuarded(kWhere, [&] { delegate->peripheralStateChanged(*state); });
    }
    reconcile();
}

void BluezPeripheral::Impl::reconcile() {
    // Only a usable adapter is worth registering with; the receiver rebuilds what it
    // offers as soon as one is reported.
    sdbus::IProxy* adapter = bluetoothd.adapter();
    // An unknown state also differs from poweredOn and ends here.
    if (!adapter || bluetoothd.state(reported) != ManagerState::poweredOn) return;
    applicationRegistration.reconcile(*adapter);
    advertisementRegistration.reconcile(*adapter);
}

// The receiver rebuilds in several calls (remove, add, advertise); registering only
// once it is done keeps a half-built state from being registered on the way.
void BluezPeripheral::Impl::reconcileSoon() {
    // Remove, add and advertise in a row post a single reconcile, which sees the result of all
    // three.
    if (reconcileScheduled) return;
    reconcileScheduled = true;
    // The posted function holds a bare `this`, so this object must still exist when the queue runs
    // it.
    queue.post([this] {
        // Cleared before reconciling, so a change made during it can post another.
        reconcileScheduled = false;
        runGuarded(kWhere, [this] { reconcile(); });
    });
}

// When the loop must wake for a registration to be tried again, on the loop's own
// CLOCK_MONOTONIC scale; the pause itself is measured by `clock`.
std::optional<double> BluezPeripheral::Impl::retryDeadline() const {
    std::optional<double> earliest;
    for (const auto* registration : {&applicationRegistration, &advertisementRegistration}) {
        if (const auto at = registration->retryAt())
            earliest = std::min(earliest.value_or(*at), *at);
    }
    if (!earliest) return std::nullopt;
    // With retries due at 110 and 130 and `clock` at 100, the wait is 10, so a loop clock at 5000
    // gives 5010. Once `clock` has passed 110 the wait is 0 and the loop wakes at once.
    return MonotonicClock().now() + std::max(0.0, *earliest - clock.now());
}

BluezPeripheral::BluezPeripheral(EventLoopQueue& queue, const Clock& clock,
                                 BluezPeripheralOptions options)
    : impl_(std::make_unique<Impl>(queue, clock, options)) {}

BluezPeripheral::~BluezPeripheral() = default;

void BluezPeripheral::start(PeripheralDelegate& delegate) { impl_->start(delegate); }

void BluezPeripheral::removeAllServices() {
    // Without a connection the call is not kept for later; the receiver offers its services again
    // when an adapter is next reported.
    if (!impl_->application) return;
    runGuarded(kWhere, [this] {
        impl_->application->removeAllServices();
        // An application without services is not worth registering; addService makes it wanted
        // again.
        impl_->applicationRegistration.unwant();
        impl_->reconcileSoon();
    });
}

void BluezPeripheral::addService(const ServiceDescription& service) {
    if (!impl_->application) return;
    runGuarded(kWhere, [&] {
        impl_->application->addService(service);
        // Follows the change to the object, so a service that could not be added does not ask for
        // a registration.
        impl_->applicationRegistration.wantNew();
        impl_->reconcileSoon();
    });
}

void BluezPeripheral::startAdvertising(const std::vector<std::string>& serviceUuids,
                                       const std::string& localName) {
    if (!impl_->advertisement) return;
    runGuarded(kWhere, [&] {
        // The new contents are in place before a registration is asked for, as bluetoothd reads
        // the object when it registers it.
        impl_->advertisement->publish(serviceUuids, localName);
        impl_->advertisementRegistration.wantNew();
        impl_->reconcileSoon();
    });
}

void BluezPeripheral::respond(const WriteRequest& request) {
    const auto pending = impl_->pendingReplies.find(request.id);
    // No entry means that the write expected no reply, was answered already or was forgotten with
    // its central.
    if (pending == impl_->pendingReplies.end()) return;
    const sdbus::MethodCall call = std::move(pending->second);
    // Removed before sending, so a write gets at most one reply even when sending fails.
    impl_->pendingReplies.erase(pending);
    runGuarded(kWhere, [&] { call.createReply().send(); });
}

// The request is accepted and has no effect here.
void BluezPeripheral::requestLowLatency(const std::string&) {}

}  // namespace velmora::linux_platform
