/*
 * Tracks which process owns the BlueZ name and what adapters it has, and derives a ManagerState
 * and an adapter proxy from that. open installs the signal matches and asks for the owner; the
 * reply and later owner changes meet in onNameOwner, which forgets the previous daemon and
 * requests the new one's objects. That list and the signals after it update adapters_ and end in
 * events_.changed. state and followAdapter compute their answers from these fields when called.
 * The owner held in gate_ ties it together: object signals from other senders and lists from an
 * earlier owner are dropped.
 */
#include "platform/linux/bluez/bluetoothd_watch.hpp"

#include <string_view>
#include <utility>

#include "platform/linux/base/bus_names.hpp"
#include "platform/linux/base/failure_report.hpp"
#include "platform/linux/bluez/bluez_names.hpp"
#include "platform/linux/bluez/system_bus_link.hpp"

namespace velmora::linux_platform {
namespace {

const std::string kObjectManagerRule =
    "type='signal',sender='org.bluez',path='/',interface='org.freedesktop.DBus.ObjectManager'";
const std::string kAdapterPropertiesRule =
    "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.Properties',"
    "member='PropertiesChanged',arg0='org.bluez.Adapter1'";

// bluetoothd puts its adapters right below /org/bluez and their devices below them.
bool isAdapterPath(const std::string& path) {
    // "/org/bluez/hci0" passes; "/org/bluez/hci0/dev_1" fails on its further slash, and
    // "/org/bluez/" on its length.
    constexpr std::string_view kRoot = "/org/bluez/";
    return path.size() > kRoot.size() && path.compare(0, kRoot.size(), kRoot) == 0 &&
           path.find('/', kRoot.size()) == std::string::npos;
}

constexpr char kWhere[] = "velmora: BlueZ peripheral";

}  // namespace

BluetoothdWatch::BluetoothdWatch(SystemBusLink& bus, std::optional<std::string> wantedAdapter,
                                 stderr_log::SaidOnce& diagnose, Events events)
    : bus_(bus), wantedAdapter_(std::move(wantedAdapter)), diagnose_(diagnose),
      events_(std::move(events)) {}

void BluetoothdWatch::open(sdbus::IConnection& connection) {
    // A new bus holds no bluetoothd we knew.
    ownerKnown_ = false;
    gate_.setOwner(std::nullopt);
    adapters_.clear();
    objectsKnown_ = false;
    objectsFailed_ = false;
    accessDenied_ = false;
    adapterPath_.reset();
    adapterOwner_.reset();

    const auto watch = [&](const std::string& rule, void (BluetoothdWatch::*handler)(sdbus::Message&)) {
        // The slot keeps the match installed, so the handler can run until close drops it.
        matches_.push_back(connection.addMatch(rule, [this, handler](sdbus::Message& message) {
            runGuarded(kWhere, [&] { (this->*handler)(message); });
        }));
    };
    // Installed before asking for the owner, so no change can fall between the two.
    watch(bluez::kOwnerChangedRule, &BluetoothdWatch::onNameOwnerChanged);
    watch(kObjectManagerRule, &BluetoothdWatch::onObjectManagerSignal);
    watch(kAdapterPropertiesRule, &BluetoothdWatch::onAdapterPropertiesChanged);

    busDriver_ = sdbus::createProxy(connection, dbus::kBusDriver, dbus::kBusDriverPath);
    // Asked asynchronously, so open does not wait for the answer; until it comes, ownerKnown_
    // stays false.
    busDriver_->callMethodAsync("GetNameOwner")
        .onInterface(dbus::kBusDriver)
        .withArguments(std::string(bluez::kService))
        .uponReplyInvoke([this](const sdbus::Error* error, std::string owner) {
            runGuarded(kWhere, [&] {
                if (!error) return onNameOwner(owner);
                // Having no owner is the ordinary answer when bluetoothd is not running, so it is
                // not reported.
                if (error->getName() != dbus::kNameHasNoOwner)
                    diagnose_.say("GetNameOwner",
                              "cannot tell whether bluetoothd runs: " + error->getMessage());
                // Other errors count as no owner too; otherwise state would go on answering that
                // nothing is known yet.
                onNameOwner(std::nullopt);
            });
        });
}

// Destroys the matches and proxies at once instead of retiring them, so it must not run inside one
// of their callbacks. The recorded adapter path and owner stay until open or followAdapter changes
// them.
void BluetoothdWatch::close() {
    matches_.clear();
    busDriver_.reset();
    root_.reset();
    adapter_.reset();
}

void BluetoothdWatch::busLost() {
    // With the owner cleared, the next followAdapter finds no adapter and reports the change.
    gate_.setOwner(std::nullopt);
    ownerKnown_ = true;
}

void BluetoothdWatch::accessDenied() { accessDenied_ = true; }

void BluetoothdWatch::forgetDaemon() {
    adapters_.clear();
    objectsKnown_ = false;
    objectsFailed_ = false;
    accessDenied_ = false;
}

void BluetoothdWatch::onNameOwnerChanged(sdbus::Message& message) {
    // Only the bus itself announces owners; the same signal from another sender is ignored.
    if (message.getSender() != dbus::kBusDriver) return;
    std::string name;
    std::string oldOwner;
    std::string newOwner;
    message >> name >> oldOwner >> newOwner;
    if (name != bluez::kService) return;
    // An empty new owner means that the name was given up.
    onNameOwner(newOwner.empty() ? std::nullopt : std::optional(newOwner));
}

void BluetoothdWatch::onNameOwner(const std::optional<std::string>& owner) {
    // The GetNameOwner reply and a change signal can report the same owner; the second is ignored,
    // so the objects are not requested twice. The first answer always passes, even when it is that
    // there is no owner.
    if (ownerKnown_ && owner == gate_.owner()) return;
    ownerKnown_ = true;
    // The new owner is set and the old facts are cleared before daemonChanged runs, so its
    // receiver does not see the old daemon's adapters.
    gate_.setOwner(owner);
    forgetDaemon();
    events_.daemonChanged();
    bus_.retire(std::move(root_));
    if (owner) {
        // Addressed to the unique name, so the answer comes from this instance.
        root_ = sdbus::createProxy(bus_.connection(), *owner, "/");
        root_->callMethodAsync("GetManagedObjects")
            .onInterface(dbus::kObjectManager)
            .uponReplyInvoke([this, expected = *owner](const sdbus::Error* error, BluezObjects objects) {
                runGuarded(kWhere, [&] { onManagedObjects(expected, error, objects); });
            });
    }
    events_.changed();
}

void BluetoothdWatch::onManagedObjects(const std::string& owner, const sdbus::Error* error,
                                       const BluezObjects& objects) {
    // The owner may have changed while the call was under way. If ":1.40" was asked and ":1.52"
    // has since taken over, the late list must not fill adapters_ for the new daemon.
    if (gate_.owner() != owner) return;
    if (!error) {
        adapters_.reset(objects);
        objectsKnown_ = true;
    } else if (error->getName() == dbus::kAccessDenied) {
        diagnose_.say("access", "the system bus denies this user access to bluetoothd");
        accessDenied_ = true;
    } else {
        diagnose_.say("GetManagedObjects " + error->getName(),
                  "bluetoothd did not list its adapters: " + error->getMessage());
        // Kept apart from a denial: this makes the state unknown, a denial makes it unauthorized.
        objectsFailed_ = true;
    }
    events_.changed();
}

void BluetoothdWatch::onObjectManagerSignal(sdbus::Message& message) {
    if (!fromBluez(message)) return;
    sdbus::ObjectPath path;
    message >> path;
    // Devices come and go by the dozen while anything scans; only adapters matter here.
    if (!isAdapterPath(path)) return;
    if (message.getMemberName() == "InterfacesAdded") {
        BluezInterfaces interfaces;
        message >> interfaces;
        adapters_.interfacesAdded(path, interfaces);
    } else if (message.getMemberName() == "InterfacesRemoved") {
        std::vector<std::string> interfaces;
        message >> interfaces;
        adapters_.interfacesRemoved(path, interfaces);
    } else {
        return;
    }
    events_.changed();
}

void BluetoothdWatch::onAdapterPropertiesChanged(sdbus::Message& message) {
    if (!fromBluez(message)) return;
    std::string interface;
    BluezProperties changed;
    // The signal's third argument, the names of invalidated properties, is left unread.
    message >> interface >> changed;
    if (interface != bluez::kAdapter) return;
    adapters_.adapterPropertiesChanged(message.getPath(), changed);
    events_.changed();
}

// Checks from the outside in: bus, access, owner, object list, adapter, and then what the adapter
// offers. The first obstacle decides the answer, and nullopt means that it is too early to give
// one.
std::optional<ManagerState> BluetoothdWatch::state(std::optional<ManagerState> reported) const {
    if (!bus_.up()) return bus_.denied() ? ManagerState::unauthorized : ManagerState::unknown;
    if (accessDenied_) return ManagerState::unauthorized;
    if (!ownerKnown_) return std::nullopt;
    if (!gate_.owner() || objectsFailed_) return ManagerState::unknown;
    // Reading a new bluetoothd's objects: at start-up nothing is known yet; later it is
    // coming back.
    if (!objectsKnown_) return reported ? std::optional(ManagerState::resetting) : std::nullopt;
    const auto chosen = adapters_.chosen(wantedAdapter_);
    if (!chosen) return ManagerState::unsupported;
    const BluezAdapter& found = chosen->second;
    // bluetoothd gives only an adapter with LE a GATT manager, together with the
    // adapter itself; advertising follows a moment later. Taking an adapter down, it
    // removes the GATT manager first.
    if (!found.gattManager) return found.goingAway ? ManagerState::resetting : ManagerState::unsupported;
    // Power is tested before advertising, so an adapter that is switched off and has no
    // advertising manager reads as poweredOff, not resetting.
    if (!found.powered) return ManagerState::poweredOff;
    if (!found.advertisingManager) return ManagerState::resetting;
    return ManagerState::poweredOn;
}

// Returns true when the adapter to use has changed, including to none, after replacing the proxy.
bool BluetoothdWatch::followAdapter() {
    std::optional<std::string> path;
    if (gate_.owner() && objectsKnown_) {
        if (const auto chosen = adapters_.chosen(wantedAdapter_)) path = chosen->first;
    }
    // The path alone is not enough: a restarted bluetoothd can offer the same path under a new
    // unique name, and the old proxy would still address the old one.
    if (path == adapterPath_ && gate_.owner() == adapterOwner_) return false;
    adapterPath_ = path;
    adapterOwner_ = gate_.owner();
    bus_.retire(std::move(adapter_));
    // A path is found only while there is an owner, so adapterOwner_ holds a value here. With the
    // bus down, the choice is recorded but adapter_ stays empty.
    if (path && bus_.up()) adapter_ = sdbus::createProxy(bus_.connection(), *adapterOwner_, *path);
    return true;
}

bool BluetoothdWatch::fromBluez(const sdbus::Message& message) const {
    // Signals carry the sender's unique name, so they are compared with the owner and not with
    // "org.bluez". Without a known owner nothing matches.
    return gate_.owner() && message.getSender() == *gate_.owner();
}

}  // namespace velmora::linux_platform
