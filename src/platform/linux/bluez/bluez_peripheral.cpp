#include "platform/linux/bluez/bluez_peripheral.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/linux/bluez/advertisement.hpp"
#include "platform/linux/bluez/bluez_adapters.hpp"
#include "platform/linux/bluez/bluez_names.hpp"
#include "platform/linux/bluez/bluez_registration.hpp"
#include "platform/linux/bluez/caller_gate.hpp"
#include "platform/linux/base/event_loop_queue.hpp"
#include "platform/linux/base/failure_report.hpp"
#include "platform/linux/bluez/gatt_application.hpp"
#include "platform/linux/base/monotonic_clock.hpp"

namespace velmora::linux_platform {
namespace {

constexpr double kStreamHold = 1.5;   // s after its last write that a central holds the link
constexpr double kDropReportInterval = 1.0;  // s between lines about dropped writes
constexpr double kReconnectPause = 1.0;  // s between tries to reach a lost system bus

const std::string kNameOwnerRule =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.bluez'";
const std::string kObjectManagerRule =
    "type='signal',sender='org.bluez',path='/',interface='org.freedesktop.DBus.ObjectManager'";
const std::string kAdapterPropertiesRule =
    "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.Properties',"
    "member='PropertiesChanged',arg0='org.bluez.Adapter1'";

// Only the centrals that wrote matter; while any program scans, every other device
// nearby changes its signal strength several times a second.
std::string devicePropertiesRule(const std::string& device) {
    return "type='signal',sender='org.bluez',path='" + device +
           "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
           "arg0='org.bluez.Device1'";
}

// bluetoothd puts its adapters right below /org/bluez and their devices below them.
bool isAdapterPath(const std::string& path) {
    constexpr std::string_view kRoot = "/org/bluez/";
    return path.size() > kRoot.size() && path.compare(0, kRoot.size(), kRoot) == 0 &&
           path.find('/', kRoot.size()) == std::string::npos;
}

constexpr char kWhere[] = "velmora: BlueZ peripheral";

}  // namespace

struct BluezPeripheral::Impl final : GattEvents {
    Impl(EventLoopQueue& queue, const Clock& clock, BluezPeripheralOptions options);

    void start(PeripheralDelegate& delegate);
    bool openBus();
    void connect();
    PollRequest prepare();
    void ready();
    void loseBus(const std::string& why);
    void reconnect();
    void dropConnection();

    void onNameOwnerChanged(sdbus::Message& message);
    void onNameOwner(const std::optional<std::string>& owner);
    void onManagedObjects(const std::string& owner, const sdbus::Error* error,
                          const BluezObjects& objects);
    void onObjectManagerSignal(sdbus::Message& message);
    void onPropertiesChanged(sdbus::Message& message);
    void onRegistrationFailed(const std::string& method, const sdbus::Error& error,
                              std::optional<double> retryIn);
    void onAdvertisementReleased();

    void writeValue(sdbus::MethodCall call) override;
    void startNotify() override;
    void stopNotify() override;
    void onDeviceGone(const std::string& device);
    void watchDevice(const std::string& device);
    void forgetCentrals();
    void dropWrite(sdbus::MethodCall& call, double now);

    void refresh();
    std::optional<ManagerState> currentState() const;
    void followAdapter();
    void reconcile();
    void reconcileSoon();
    std::optional<double> retryDeadline() const;

    bool fromBluez(const sdbus::Message& message) const;
    void retire(std::unique_ptr<sdbus::IProxy>& proxy);
    void diagnose(const std::string& cause, const std::string& line);

    EventLoopQueue& queue;
    const Clock& clock;
    const BluezPeripheralOptions options;
    PeripheralDelegate* delegate = nullptr;
    std::optional<ManagerState> reported;
    std::set<std::string> diagnosed;
    bool lowLatencyRequested = false;

    // The bus. The connection comes first: everything below refers to it.
    std::unique_ptr<sdbus::IConnection> connection;
    bool busDenied = false;
    bool busLost = false;
    std::optional<double> reconnectAt;  // s, by `clock`, while the bus is lost
    std::optional<std::string> pollFailure;
    std::vector<sdbus::Slot> matches;
    std::map<std::string, sdbus::Slot> deviceMatches;  // by the path of a central that wrote
    // Matches are dropped between turns, never inside one of their own callbacks.
    std::vector<sdbus::Slot> retiredMatches;
    std::unique_ptr<sdbus::IProxy> busDriver;
    // Proxies are dropped between turns, never inside one of their own callbacks.
    std::vector<std::unique_ptr<sdbus::IProxy>> retired;

    // bluetoothd, as far as we know it
    CallerGate gate;  // holds the unique name that owns org.bluez
    bool ownerKnown = false;
    std::unique_ptr<sdbus::IProxy> bluezRoot;
    bool objectsKnown = false;
    bool objectsFailed = false;
    bool accessDenied = false;
    BluezAdapters adapters;
    std::optional<std::string> adapterOwner;
    std::optional<std::string> adapterPath;
    std::unique_ptr<sdbus::IProxy> adapter;

    // What we export and register
    std::unique_ptr<GattApplication> application;
    std::unique_ptr<Advertisement> advertisement;
    BluezRegistration applicationRegistration;
    BluezRegistration advertisementRegistration;
    bool reconcileScheduled = false;

    // Centrals
    std::set<std::string> writers;  // delivered a write and not gone since
    bool notifying = false;
    std::optional<std::string> streaming;
    double lastStreamWrite = 0;  // s, by `clock`
    std::uint64_t lastRequestId = 0;
    // Only calls that expect a reply wait here for the receiver's answer.
    std::map<std::uint64_t, sdbus::MethodCall> pendingReplies;
    std::uint64_t droppedWrites = 0;  // from other centrals, since the last report
    std::optional<double> lastDropReport;  // s, by `clock`
};

BluezPeripheral::Impl::Impl(EventLoopQueue& loop, const Clock& uptime,
                            BluezPeripheralOptions chosen)
    : queue(loop), clock(uptime), options(chosen),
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
    delegate = &receiver;
    queue.addSource([this] { return prepare(); }, [this](short) { ready(); });
    if (!openBus()) return;
    try {
        connect();
    } catch (const sdbus::Error& e) {
        loseBus(e.getMessage());
    }
}

// Without a bus, Bluetooth is unknown until one can be reached: the system bus can come
// later than a session, or be restarted under it.
bool BluezPeripheral::Impl::openBus() {
    try {
        connection = sdbus::createSystemBusConnection();
        return true;
    } catch (const sdbus::Error& e) {
        busDenied = e.getName() == bluez::kAccessDenied;
        diagnose("bus", "velmora: cannot reach the system bus (" + e.getMessage() +
                            "); Bluetooth is unavailable until it can be reached");
        busLost = true;
        reconnectAt = clock.now() + kReconnectPause;
        refresh();
        return false;
    }
}

void BluezPeripheral::Impl::connect() {
    application = std::make_unique<GattApplication>(*connection, gate, *this, options.secure);
    advertisement = std::make_unique<Advertisement>(*connection, gate,
                                                    [this] { onAdvertisementReleased(); });

    const auto watch = [this](const std::string& rule, void (Impl::*handler)(sdbus::Message&)) {
        matches.push_back(connection->addMatch(rule, [this, handler](sdbus::Message& message) {
            runGuarded(kWhere, [&] { (this->*handler)(message); });
        }));
    };
    // Installed before asking for the owner, so no change can fall between the two.
    watch(kNameOwnerRule, &Impl::onNameOwnerChanged);
    watch(kObjectManagerRule, &Impl::onObjectManagerSignal);
    watch(kAdapterPropertiesRule, &Impl::onPropertiesChanged);

    busDriver = sdbus::createProxy(*connection, bluez::kBusDriver, bluez::kBusDriverPath);
    busDriver->callMethodAsync("GetNameOwner")
        .onInterface(bluez::kBusDriver)
        .withArguments(std::string(bluez::kService))
        .uponReplyInvoke([this](const sdbus::Error* error, std::string owner) {
            runGuarded(kWhere, [&] {
                if (!error) return onNameOwner(owner);
                if (error->getName() != bluez::kNameHasNoOwner)
                    diagnose("GetNameOwner", "velmora: cannot tell whether bluetoothd runs: " +
                                                 error->getMessage());
                onNameOwner(std::nullopt);
            });
        });
}

PollRequest BluezPeripheral::Impl::prepare() {
    if (busLost) {
        if (!reconnectAt) return {};
        return {-1, 0, MonotonicClock().now() + std::max(0.0, *reconnectAt - clock.now())};
    }
    // A failure is handled in ready(), which the loop calls at once for a past deadline.
    if (pollFailure) return {-1, 0, 0.0};
    try {
        const auto data = connection->getEventLoopPollData();
        PollRequest request{data.fd, data.events, std::nullopt};
        if (data.timeout_usec != UINT64_MAX)
            request.deadline = static_cast<double>(data.timeout_usec) * 1e-6;
        if (const auto retry = retryDeadline())
            request.deadline = std::min(request.deadline.value_or(*retry), *retry);
        return request;
    } catch (const sdbus::Error& e) {
        pollFailure = e.getMessage();
        return {-1, 0, 0.0};
    }
}

void BluezPeripheral::Impl::ready() {
    retired.clear();
    retiredMatches.clear();
    if (busLost) {
        if (reconnectAt && clock.now() >= *reconnectAt) reconnect();
        return;
    }
    if (pollFailure) return loseBus(*pollFailure);
    try {
        // One message a turn: asking for a next one would cost a read that finds nothing,
        // while prepare() tells the loop to come straight back when more is queued.
        connection->processPendingRequest();
        // A registration whose pause has ended is tried again.
        if (retryDeadline()) reconcile();
    } catch (const sdbus::Error& e) {
        loseBus(e.getMessage());
    }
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
    return MonotonicClock().now() + std::max(0.0, *earliest - clock.now());
}

void BluezPeripheral::Impl::loseBus(const std::string& why) {
    if (busLost) return;
    busLost = true;
    diagnose("bus lost", "velmora: lost the system bus (" + why +
                             "); Bluetooth is unavailable until it is back");
    gate.setOwner(std::nullopt);
    ownerKnown = true;
    forgetCentrals();
    reconnectAt = clock.now() + kReconnectPause;
    refresh();
}

// Called between turns, never inside a callback of the old connection.
void BluezPeripheral::Impl::reconnect() {
    reconnectAt.reset();
    dropConnection();
    if (!openBus()) return;
    busLost = false;
    busDenied = false;
    pollFailure.reset();
    // A new bus holds no bluetoothd we knew, nor any of our registrations.
    ownerKnown = false;
    gate.setOwner(std::nullopt);
    adapters.clear();
    objectsKnown = false;
    objectsFailed = false;
    accessDenied = false;
    adapterPath.reset();
    adapterOwner.reset();
    applicationRegistration.forget();
    advertisementRegistration.forget();
    // A later loss is told again.
    diagnosed.erase("bus lost");
    diagnosed.erase("bus");
    std::fprintf(stderr, "velmora: the system bus is back\n");
    try {
        connect();
    } catch (const sdbus::Error& e) {
        loseBus(e.getMessage());
    }
}

// Everything that refers to the connection goes before it.
void BluezPeripheral::Impl::dropConnection() {
    forgetCentrals();
    retiredMatches.clear();
    matches.clear();
    retired.clear();
    busDriver.reset();
    bluezRoot.reset();
    adapter.reset();
    application.reset();
    advertisement.reset();
    connection.reset();
}

void BluezPeripheral::Impl::onNameOwnerChanged(sdbus::Message& message) {
    if (message.getSender() != bluez::kBusDriver) return;
    std::string name;
    std::string oldOwner;
    std::string newOwner;
    message >> name >> oldOwner >> newOwner;
    if (name != bluez::kService) return;
    onNameOwner(newOwner.empty() ? std::nullopt : std::optional(newOwner));
}

void BluezPeripheral::Impl::onNameOwner(const std::optional<std::string>& owner) {
    if (ownerKnown && owner == gate.owner()) return;
    ownerKnown = true;
    gate.setOwner(owner);
    // A new bluetoothd knows nothing of the old one's objects, centrals or calls.
    adapters.clear();
    objectsKnown = false;
    objectsFailed = false;
    accessDenied = false;
    forgetCentrals();
    retire(bluezRoot);
    if (owner) {
        // Addressed to the unique name, so the answer comes from this instance.
        bluezRoot = sdbus::createProxy(*connection, *owner, "/");
        bluezRoot->callMethodAsync("GetManagedObjects")
            .onInterface(bluez::kObjectManager)
            .uponReplyInvoke([this, expected = *owner](const sdbus::Error* error, BluezObjects objects) {
                runGuarded(kWhere, [&] { onManagedObjects(expected, error, objects); });
            });
    }
    refresh();
}

void BluezPeripheral::Impl::onManagedObjects(const std::string& owner, const sdbus::Error* error,
                                             const BluezObjects& objects) {
    if (gate.owner() != owner) return;
    if (!error) {
        adapters.reset(objects);
        objectsKnown = true;
    } else if (error->getName() == bluez::kAccessDenied) {
        diagnose("access", "velmora: the system bus denies this user access to bluetoothd");
        accessDenied = true;
    } else {
        diagnose("GetManagedObjects " + error->getName(),
                 "velmora: bluetoothd did not list its adapters: " + error->getMessage());
        objectsFailed = true;
    }
    refresh();
}

void BluezPeripheral::Impl::onObjectManagerSignal(sdbus::Message& message) {
    if (!fromBluez(message)) return;
    sdbus::ObjectPath path;
    message >> path;
    // Devices come and go by the dozen while anything scans; only adapters matter here.
    if (!isAdapterPath(path)) return;
    if (message.getMemberName() == "InterfacesAdded") {
        BluezInterfaces interfaces;
        message >> interfaces;
        adapters.interfacesAdded(path, interfaces);
    } else if (message.getMemberName() == "InterfacesRemoved") {
        std::vector<std::string> interfaces;
        message >> interfaces;
        adapters.interfacesRemoved(path, interfaces);
    } else {
        return;
    }
    refresh();
}

void BluezPeripheral::Impl::onPropertiesChanged(sdbus::Message& message) {
    if (!fromBluez(message)) return;
    std::string interface;
    BluezProperties changed;
    message >> interface >> changed;
    if (interface == bluez::kAdapter) {
        adapters.adapterPropertiesChanged(message.getPath(), changed);
        refresh();
    } else if (interface == bluez::kDevice) {
        const auto connected = changed.find("Connected");
        if (connected != changed.end() && connected->second.containsValueOfType<bool>() &&
            !connected->second.get<bool>())
            onDeviceGone(message.getPath());
    }
}

void BluezPeripheral::Impl::onRegistrationFailed(const std::string& method,
                                                 const sdbus::Error& error,
                                                 std::optional<double> retryIn) {
    if (error.getName() == bluez::kAccessDenied) {
        diagnose("access", "velmora: the system bus denies this user access to bluetoothd");
        accessDenied = true;
        refresh();
        return;
    }
    std::string line = "velmora: bluetoothd refused " + method + " (" + error.getName() +
                       ": " + error.getMessage() + ")";
    if (retryIn) {
        line += "; trying again in " + std::to_string(static_cast<int>(*retryIn)) +
                " s, then at pauses doubling up to " +
                std::to_string(static_cast<int>(BluezRegistration::kLongestRetry)) + " s";
    }
    diagnose(method + " " + error.getName() + " " + error.getMessage(), line);
}

void BluezPeripheral::Impl::onAdvertisementReleased() {
    advertisementRegistration.released();
    diagnose("released",
             "velmora: bluetoothd released the advertisement; it is registered again after a "
             "pause, or once the adapter is back");
    refresh();
}

void BluezPeripheral::Impl::writeValue(sdbus::MethodCall call) {
    std::vector<std::uint8_t> value;
    BluezProperties writeOptions;
    call >> value >> writeOptions;
    std::string central;
    const auto device = writeOptions.find("device");
    if (device != writeOptions.end() && device->second.containsValueOfType<sdbus::ObjectPath>())
        central = device->second.get<sdbus::ObjectPath>();

    const double now = clock.now();
    if (streaming && *streaming != central && now - lastStreamWrite <= kStreamHold)
        return dropWrite(call, now);
    streaming = central;
    lastStreamWrite = now;
    if (writers.insert(central).second) runGuarded(kWhere, [&] { watchDevice(central); });

    WriteRequest request{std::move(value), central, ++lastRequestId};
    if (!call.doesntExpectReply()) pendingReplies.emplace(request.id, std::move(call));
    runGuarded(kWhere, [&] { delegate->writeRequestsReceived({request}); });
}

// bluetoothd has acknowledged a write without response over the air before it calls
// us, and it expects no reply: such a write is dropped without a word. One that waits
// for a reply is told why.
void BluezPeripheral::Impl::dropWrite(sdbus::MethodCall& call, double now) {
    if (!call.doesntExpectReply())
        call.createErrorReply(sdbus::Error(bluez::kNotPermitted, "Another central is streaming"))
            .send();
    ++droppedWrites;
    if (lastDropReport && now - *lastDropReport < kDropReportInterval) return;
    std::fprintf(stderr, "velmora: dropped %llu write(s) from other centrals while %s streams\n",
                 static_cast<unsigned long long>(droppedWrites),
                 streaming->empty() ? "a central" : streaming->c_str());
    droppedWrites = 0;
    lastDropReport = now;
}

void BluezPeripheral::Impl::watchDevice(const std::string& device) {
    if (device.empty() || device.front() != '/' || device.find('\'') != std::string::npos) return;
    deviceMatches.emplace(device, connection->addMatch(devicePropertiesRule(device),
                                                       [this](sdbus::Message& message) {
        runGuarded(kWhere, [&] { onPropertiesChanged(message); });
    }));
}

// A central's departure, or a daemon that knows none of them.
void BluezPeripheral::Impl::forgetCentrals() {
    for (auto& [device, match] : deviceMatches) retiredMatches.push_back(std::move(match));
    deviceMatches.clear();
    pendingReplies.clear();
    writers.clear();
    streaming.reset();
    notifying = false;
}

void BluezPeripheral::Impl::startNotify() { notifying = true; }

void BluezPeripheral::Impl::stopNotify() {
    // A central that leaves unbonded brings both this and Connected false; only the
    // first of the two is its departure.
    if (!notifying && writers.empty()) return;
    std::string central;
    if (streaming) {
        central = *streaming;
    } else if (!writers.empty()) {
        central = *writers.begin();
    }
    forgetCentrals();
    runGuarded(kWhere, [&] { delegate->centralUnsubscribed(central); });
}

void BluezPeripheral::Impl::onDeviceGone(const std::string& device) {
    if (!writers.erase(device)) return;
    if (const auto match = deviceMatches.find(device); match != deviceMatches.end()) {
        retiredMatches.push_back(std::move(match->second));
        deviceMatches.erase(match);
    }
    if (streaming == device) streaming.reset();
    if (writers.empty()) notifying = false;
    runGuarded(kWhere, [&] { delegate->centralUnsubscribed(device); });
}

void BluezPeripheral::Impl::refresh() {
    followAdapter();
    if (options.adapter && adapterPath && !adapters.has(*options.adapter))
        diagnose("unknown adapter", "velmora: there is no Bluetooth adapter " + *options.adapter +
                                        " (adapter=); using " + *adapterPath);
    const auto state = currentState();
    if (state == ManagerState::unsupported) {
        if (const auto chosen = adapters.chosen(options.adapter))
            diagnose("no LE " + chosen->first,
                     "velmora: the Bluetooth adapter " + chosen->first +
                         " has no Bluetooth Low Energy support; the watch cannot connect "
                         "through it");
    }
    if (state && state != reported) {
        reported = state;
        runGuarded(kWhere, [&] { delegate->peripheralStateChanged(*state); });
    }
    reconcile();
}

std::optional<ManagerState> BluezPeripheral::Impl::currentState() const {
    if (!connection || busLost) return busDenied ? ManagerState::unauthorized : ManagerState::unknown;
    if (accessDenied) return ManagerState::unauthorized;
    if (!ownerKnown) return std::nullopt;
    if (!gate.owner() || objectsFailed) return ManagerState::unknown;
    // Reading a new bluetoothd's objects: at start-up nothing is known yet; later it is
    // coming back.
    if (!objectsKnown) return reported ? std::optional(ManagerState::resetting) : std::nullopt;
    const auto chosen = adapters.chosen(options.adapter);
    if (!chosen) return ManagerState::unsupported;
    const BluezAdapter& found = chosen->second;
    // bluetoothd gives only an adapter with LE a GATT manager, together with the
    // adapter itself; advertising follows a moment later. Taking an adapter down, it
    // removes the GATT manager first.
    if (!found.gattManager) return found.goingAway ? ManagerState::resetting : ManagerState::unsupported;
    if (!found.powered) return ManagerState::poweredOff;
    if (!found.advertisingManager) return ManagerState::resetting;
    return ManagerState::poweredOn;
}

void BluezPeripheral::Impl::followAdapter() {
    std::optional<std::string> path;
    if (gate.owner() && objectsKnown) {
        if (const auto chosen = adapters.chosen(options.adapter)) path = chosen->first;
    }
    if (path == adapterPath && gate.owner() == adapterOwner) return;
    // Another adapter or another bluetoothd holds none of our registrations.
    adapterPath = path;
    adapterOwner = gate.owner();
    applicationRegistration.forget();
    advertisementRegistration.forget();
    retire(adapter);
    if (path && !busLost) adapter = sdbus::createProxy(*connection, *adapterOwner, *path);
}

void BluezPeripheral::Impl::reconcile() {
    // Only a usable adapter is worth registering with; the receiver rebuilds what it
    // offers as soon as one is reported.
    if (!adapter || currentState() != ManagerState::poweredOn) return;
    applicationRegistration.reconcile(*adapter);
    advertisementRegistration.reconcile(*adapter);
}

// The receiver rebuilds in several calls (remove, add, advertise); registering only
// once it is done keeps a half-built state from being registered on the way.
void BluezPeripheral::Impl::reconcileSoon() {
    if (reconcileScheduled) return;
    reconcileScheduled = true;
    queue.post([this] {
        reconcileScheduled = false;
        runGuarded(kWhere, [this] { reconcile(); });
    });
}

bool BluezPeripheral::Impl::fromBluez(const sdbus::Message& message) const {
    return gate.owner() && message.getSender() == *gate.owner();
}

void BluezPeripheral::Impl::retire(std::unique_ptr<sdbus::IProxy>& proxy) {
    if (proxy) retired.push_back(std::move(proxy));
}

void BluezPeripheral::Impl::diagnose(const std::string& cause, const std::string& line) {
    if (diagnosed.insert(cause).second) std::fprintf(stderr, "%s\n", line.c_str());
}

BluezPeripheral::BluezPeripheral(EventLoopQueue& queue, const Clock& clock,
                                 BluezPeripheralOptions options)
    : impl_(std::make_unique<Impl>(queue, clock, options)) {}

BluezPeripheral::~BluezPeripheral() = default;

void BluezPeripheral::start(PeripheralDelegate& delegate) { impl_->start(delegate); }

void BluezPeripheral::removeAllServices() {
    if (!impl_->application) return;
    runGuarded(kWhere, [this] {
        impl_->application->removeAllServices();
        impl_->applicationRegistration.unwant();
        impl_->reconcileSoon();
    });
}

void BluezPeripheral::addService(const ServiceDescription& service) {
    if (!impl_->application) return;
    runGuarded(kWhere, [&] {
        impl_->application->addService(service);
        impl_->applicationRegistration.wantNew();
        impl_->reconcileSoon();
    });
}

void BluezPeripheral::startAdvertising(const std::vector<std::string>& serviceUuids,
                                       const std::string& localName) {
    if (!impl_->advertisement) return;
    runGuarded(kWhere, [&] {
        impl_->advertisement->publish(serviceUuids, localName);
        impl_->advertisementRegistration.wantNew();
        impl_->reconcileSoon();
    });
}

void BluezPeripheral::respond(const WriteRequest& request, AttResult result) {
    const auto pending = impl_->pendingReplies.find(request.id);
    if (pending == impl_->pendingReplies.end()) return;
    const sdbus::MethodCall call = std::move(pending->second);
    impl_->pendingReplies.erase(pending);
    runGuarded(kWhere, [&] {
        switch (result) {
        case AttResult::success:
            call.createReply().send();
            break;
        }
    });
}

void BluezPeripheral::requestLowLatency(const std::string&) { impl_->lowLatencyRequested = true; }

bool BluezPeripheral::lowLatencyRequested() const { return impl_->lowLatencyRequested; }

}  // namespace velmora::linux_platform
