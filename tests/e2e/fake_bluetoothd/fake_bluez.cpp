/*
 * Plays the BlueZ daemon on the system bus, so that a program's GATT application and
 * advertisements can be tested against it. One connection owns org.bluez and talks to that
 * program; a second one takes orders from the tests. run() serves both from a single loop, which
 * is why their shared state has no lock. A registration is answered in steps: the call arrives,
 * the registrant's objects are read asynchronously, and the reply follows once they pass the
 * checks. Counters for restarts and adapter removals let a late answer be recognised. The
 * resulting state can be read back as JSON.
 */
#include "fake_bluez.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace velmora::fake_bluez {
namespace {

constexpr char kAdapterPath[] = "/org/bluez/hci0";
constexpr char kAdapter[] = "org.bluez.Adapter1";
constexpr char kDevice[] = "org.bluez.Device1";
constexpr char kGattManager[] = "org.bluez.GattManager1";
constexpr char kAdvertisingManager[] = "org.bluez.LEAdvertisingManager1";
constexpr char kGattService[] = "org.bluez.GattService1";
constexpr char kGattCharacteristic[] = "org.bluez.GattCharacteristic1";
constexpr char kAdvertisement[] = "org.bluez.LEAdvertisement1";
constexpr char kObjectManager[] = "org.freedesktop.DBus.ObjectManager";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr char kFailed[] = "org.bluez.Error.Failed";
// The hooks have their own bus name, path and interface, apart from org.bluez, so a test can keep
// calling them while org.bluez leaves the bus and returns.
constexpr char kHooksName[] = "org.velmora.FakeBluez";
constexpr char kHooksPath[] = "/org/velmora/fake";
constexpr char kHooks[] = "org.velmora.FakeBluez1";
constexpr char kInsufficientEncryption[] = "insufficient encryption";  // ATT error 0x0f
// Passed to the application as the "mtu" option of WriteValue. The 16-bit type is part of the
// contract, since it decides the D-Bus type inside the variant.
constexpr std::uint16_t kMtu = 185;
constexpr std::size_t kLegacyDataLength = 31;  // bytes of advertising data or scan response

// AD types and flag bits of the advertising data.
constexpr std::uint8_t kAdFlags = 0x01;
constexpr std::uint8_t kAdUuid128All = 0x07;
constexpr std::uint8_t kAdNameShort = 0x08;
constexpr std::uint8_t kAdNameComplete = 0x09;
// These are bits of one flags byte and may be combined: 0x02 | 0x04 gives 0x06.
constexpr std::uint8_t kFlagGeneralDiscoverable = 0x02;
constexpr std::uint8_t kFlagNoBrEdr = 0x04;

// The flags bluetoothd accepts on a characteristic; any other fails registration.
const std::set<std::string> kKnownFlags = {
    "broadcast", "read", "write-without-response", "write", "notify", "indicate",
    "authenticated-signed-writes", "extended-properties", "reliable-write", "writable-auxiliaries",
    "encrypt-read", "encrypt-write", "encrypt-notify", "encrypt-indicate",
    "encrypt-authenticated-read", "encrypt-authenticated-write", "encrypt-authenticated-notify",
    "encrypt-authenticated-indicate", "secure-read", "secure-write", "secure-notify",
    "secure-indicate", "authorize"};
// One of these flags is enough to make an unencrypted write fail, even when a plain "write" stands
// beside it.
const std::set<std::string> kEncryptedWrite = {"encrypt-write", "encrypt-authenticated-write",
                                               "secure-write"};
// Covers indications as well as notifications, unlike kNotify below. A characteristic that merely
// indicates is therefore marked as needing encryption but is not picked for subscriptions.
const std::set<std::string> kEncryptedNotify = {
    "encrypt-notify", "encrypt-authenticated-notify", "secure-notify",
    "encrypt-indicate", "encrypt-authenticated-indicate", "secure-indicate"};
const std::set<std::string> kNotify = {"notify", "encrypt-notify", "encrypt-authenticated-notify",
                                       "secure-notify"};

// One line on standard output per event, for tests that wait on them.
void say(const std::string& line) {
    // The line and its newline go out in one call, and the flush is needed because standard output
    // is block-buffered when it is a pipe: a waiting test would otherwise see nothing until the
    // buffer filled.
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void reply(const sdbus::MethodCall& call) {
    if (!call.doesntExpectReply()) call.createReply().send();
}

void refuse(const sdbus::MethodCall& call, const std::string& name, const std::string& message) {
    // The refusal is printed even when the caller asked for no reply, and before the error is
    // sent, so the line is already out when the caller learns of it.
    say("refused " + call.getMemberName() + ": " + message);
    if (!call.doesntExpectReply()) call.createErrorReply(sdbus::Error(name, message)).send();
}

bool under(const std::string& path, const std::string& root) {
    // The character after the root must be a slash, so "/app/service0" is under "/app" but
    // "/apple" is not. The root "/" ends in its own slash and needs the separate case. A path is
    // not under itself.
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           (root == "/" || path[root.size()] == '/');
}

bool anyOf(const std::vector<std::string>& flags, const std::set<std::string>& wanted) {
    return std::any_of(flags.begin(), flags.end(), [&](const std::string& f) { return wanted.contains(f); });
}

template <typename T>
std::optional<T> property(const std::map<std::string, sdbus::Variant>& properties,
                          const std::string& name) {
    const auto found = properties.find(name);
    // A value of another type counts as absent. Without the type check, get() would throw on a
    // property that the registrant sent with the wrong signature.
    if (found == properties.end() || !found->second.containsValueOfType<T>()) return std::nullopt;
    return found->second.get<T>();
}

bool hexDigits(const std::string& text, std::size_t from, std::size_t count) {
    // The range is checked first because the iterators below would otherwise run past the end of
    // the text.
    if (from + count > text.size()) return false;
    return std::all_of(text.begin() + static_cast<long>(from), text.begin() + static_cast<long>(from + count),
                       [](unsigned char c) { return std::isxdigit(c); });
}

// A UUID in any form bluetoothd reads (16, 32 or 128 bits, "0x" before the short
// ones), as 128 bits in lower case; nothing when it is malformed.
std::optional<std::string> fullUuid(std::string text) {
    // Lower case comes first, since reservedUuid compares text and the prefix test below looks for
    // a small x.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    // The Bluetooth base UUID without its first 32 bits. A short UUID fills those: "0x180F"
    // becomes "180f" and then "0000180f-0000-1000-8000-00805f9b34fb".
    constexpr char kBase[] = "-0000-1000-8000-00805f9b34fb";
    if (text.size() == 36) {
        for (const std::size_t dash : {std::size_t{8}, std::size_t{13}, std::size_t{18}, std::size_t{23}})
            if (text[dash] != '-') return std::nullopt;
        // Start and length of each run of digits between the dashes; the last one starts at 24 and
        // ends at 36, the full length.
        constexpr std::pair<std::size_t, std::size_t> kGroups[] = {{0, 8}, {9, 4}, {14, 4}, {19, 4}, {24, 12}};
        for (const auto& [from, count] : kGroups)
            if (!hexDigits(text, from, count)) return std::nullopt;
        return text;
    }
    if (text.rfind("0x", 0) == 0) text = text.substr(2);
    if (text.size() == 4 && hexDigits(text, 0, 4)) return "0000" + text + kBase;
    if (text.size() == 8 && hexDigits(text, 0, 8)) return text + kBase;
    return std::nullopt;
}

// GAP and GATT belong to bluetoothd.
bool reservedUuid(const std::string& full) {
    // Compares plain text, so the argument must be in the form that fullUuid returns.
    return full == "00001800-0000-1000-8000-00805f9b34fb" || full == "00001801-0000-1000-8000-00805f9b34fb";
}

// The 16 bytes of a 128-bit UUID in the little-endian order of advertising data.
std::vector<std::uint8_t> uuidBytes(const std::string& full) {
    std::string hex;
    for (const char c : full)
        if (c != '-') hex += c;
    std::vector<std::uint8_t> bytes;
    // Expects a UUID that fullUuid has accepted, because std::stoi throws on a pair that does not
    // start with a hex digit. For "0000180f-0000-1000-8000-00805f9b34fb" the pairs are read as 00
    // 00 18 0f and so on, and after the reversal the result begins fb 34 9b and ends 0f 18 00 00.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const auto b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0f];
    }
    return text;
}

std::uint64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

int pollTimeout(std::uint64_t deadlineUsec) {
    // sd-bus gives UINT64_MAX when it has no deadline, and -1 makes poll wait without limit.
    if (deadlineUsec == UINT64_MAX) return -1;
    const std::uint64_t nowUsec = monotonicNanoseconds() / 1000u;
    if (deadlineUsec <= nowUsec) return 0;
    // Rounds up to whole milliseconds: 1500 microseconds left become 2 ms. Rounding down would
    // wake the loop early and make it spin with a timeout of 0 until the deadline passed. The cap
    // of 60000 keeps the result within an int; waking early because of it is harmless, as run()
    // computes the timeout again.
    return static_cast<int>(std::min<std::uint64_t>((deadlineUsec - nowUsec + 999) / 1000, 60000));
}

}  // namespace

// The order lets a test wait for the hooks' name alone: org.bluez is already owned by the time
// that name appears.
FakeBluez::FakeBluez() {
    takeBusName();
    exportHooks();
}

FakeBluez::~FakeBluez() = default;

void FakeBluez::exportHooks() {
    // A connection of its own, because restart() destroys bluez_ while the hook that asked for it
    // still has to be answered.
    hooks_ = sdbus::createSystemBusConnection(kHooksName);
    hooksObject_ = sdbus::createObject(*hooks_, kHooksPath);
    auto& hooks = *hooksObject_;
    // A hook answers once it is done; what it sent on the way is on the bus before that.
    const auto method = [&hooks](const char* name, const char* signature,
                                 std::function<void(sdbus::MethodCall&)> body) {
        // An sdbus::Error thrown by the body skips the reply below and reaches the caller as a
        // D-Bus error. That is how a hook reports a missing adapter or application.
        hooks.registerMethod(kHooks, name, signature, "",
                             [body = std::move(body)](sdbus::MethodCall call) {
                                 body(call);
                                 reply(call);
                             });
    };
    // Same as above, but for hooks whose outcome is text: the ATT refusal goes back as an ordinary
    // answer, not as a D-Bus error.
    const auto answering = [&hooks](const char* name, const char* signature,
                                    std::function<std::string(sdbus::MethodCall&)> body) {
        hooks.registerMethod(kHooks, name, signature, "s",
                             [body = std::move(body)](sdbus::MethodCall call) {
                                 const std::string outcome = body(call);
                                 auto answer = call.createReply();
                                 answer << outcome;
                                 answer.send();
                             });
    };
    method("SetPowered", "b", [this](sdbus::MethodCall& call) {
        bool powered = false;
        call >> powered;
        setPowered(powered);
    });
    // The new value is kept even without an adapter and applies to the next one. It also decides
    // the flags of advertisements registered later; records already made keep the bytes they have.
    method("SetDiscoverable", "b", [this](sdbus::MethodCall& call) {
        call >> discoverable_;
        if (adapter_) adapter_->emitPropertiesChangedSignal(kAdapter, {"Discoverable"});
    });
    method("RemoveAdapter", "", [this](sdbus::MethodCall&) { removeAdapter(); });
    // Adding an adapter that is already there changes nothing, but still answers. The LE choice is
    // remembered, so a restart brings back the same kind of adapter.
    method("AddAdapter", "b", [this](sdbus::MethodCall& call) {
        bool lowEnergy = true;
        call >> lowEnergy;
        if (adapterPresent_) return;
        lowEnergy_ = lowEnergy;
        exportAdapter(true);
    });
    method("Restart", "", [this](sdbus::MethodCall&) { restart(); });
    // Compared when an advertisement asks to register. Lowering the number below the present count
    // drops none, but refuses newcomers until enough have gone.
    method("SetAdvertisementSlots", "y", [this](sdbus::MethodCall& call) { call >> advertisementSlots_; });
    // One failure can wait per method name, and a second call for the same name replaces the
    // first. RegisterApplication and RegisterAdvertisement are the names that get looked up.
    method("FailNext", "sss", [this](sdbus::MethodCall& call) {
        std::string failing, name, message;
        call >> failing >> name >> message;
        failNext_.insert_or_assign(failing, sdbus::Error(name, message));
    });
    method("DropAdvertisements", "", [this](sdbus::MethodCall&) { releaseAdvertisements(); });
    // Returns once the latest registrant has handled everything sent to it before:
    // bus messages from one sender reach a receiver in order.
    method("PingRegistrant", "", [this](sdbus::MethodCall&) {
        if (lastRegistrant_.empty()) return;
        // The call must go over bluez_, since the ordering holds for messages from one sender. It
        // blocks the whole loop until the answer comes, for at most 5 seconds.
        sdbus::createProxy(*bluez_, lastRegistrant_, "/")
            ->callMethod("Ping")
            .onInterface("org.freedesktop.DBus.Peer")
            .withTimeout(std::chrono::seconds(5));
    });
    // Answers with the CLOCK_MONOTONIC nanoseconds at which the WriteValue went out.
    hooks.registerMethod(kHooks, "Write", "oay", "t", [this](sdbus::MethodCall call) {
        sdbus::ObjectPath path;
        std::vector<std::uint8_t> value;
        call >> path >> value;
        // If the device was not connected, this connects it first; the time is taken after that.
        const std::uint64_t sentAt = writeCommand(path, value);
        auto answer = call.createReply();
        answer << sentAt;
        answer.send();
    });
    // Several write commands back to back, as a central sends them within one connection
    // event; answers with when each went out.
    hooks.registerMethod(kHooks, "WriteBurst", "oaay", "at", [this](sdbus::MethodCall call) {
        sdbus::ObjectPath path;
        std::vector<std::vector<std::uint8_t>> values;
        call >> path >> values;
        std::vector<std::uint64_t> sentAt;
        sentAt.reserve(values.size());
        // The event loop does not run between these writes, so no hook and no answer can come
        // between them. The times are in the order of the values.
        for (const auto& value : values) sentAt.push_back(writeCommand(path, value));
        auto answer = call.createReply();
        answer << sentAt;
        answer.send();
    });
    answering("WriteRequest", "oay", [this](sdbus::MethodCall& call) {
        sdbus::ObjectPath path;
        std::vector<std::uint8_t> value;
        call >> path >> value;
        return writeRequest(path, value);
    });
    answering("Subscribe", "o", [this](sdbus::MethodCall& call) {
        sdbus::ObjectPath path;
        call >> path;
        return subscribe(path);
    });
    method("Unsubscribe", "o", [this](sdbus::MethodCall& call) {
        sdbus::ObjectPath path;
        call >> path;
        unsubscribe(path);
    });
    method("Pair", "o", [this](sdbus::MethodCall& call) {
        sdbus::ObjectPath path;
        call >> path;
        // Called for its side effects: it creates the device on first use and throws when there is
        // no adapter, before any pairing is recorded.
        deviceObject(path);
        auto& device = devices_[path];
        device.paired = true;
        // Pairing over a live link encrypts it at once. A device paired while away gets its
        // encryption in setConnected when it connects.
        device.encrypted = device.connected;
        say("paired " + path);
    });
    method("SetConnected", "ob", [this](sdbus::MethodCall& call) {
        sdbus::ObjectPath path;
        bool connected = false;
        call >> path >> connected;
        setConnected(path, connected);
    });
    method("StartSignalBurst", "uu", [this](sdbus::MethodCall& call) {
        std::uint32_t devices = 0, perSecond = 0;
        call >> devices >> perSecond;
        startSignalBurst(devices, perSecond);
    });
    method("StopSignalBurst", "", [this](sdbus::MethodCall&) { burst_.reset(); });
    hooks.registerMethod(kHooks, "Snapshot", "", "s", [this](sdbus::MethodCall call) {
        auto answer = call.createReply();
        answer << snapshot();
        answer.send();
    });
    hooksObject_->finishRegistration();
}

// Used at the start and again by restart(). The objects are exported before the name is requested,
// so a program that reacts to org.bluez appearing finds the adapter already in place. For the same
// reason the adapter is not announced here.
void FakeBluez::takeBusName() {
    bluez_ = sdbus::createSystemBusConnection();
    exportRoot();
    if (adapterPresent_) exportAdapter(false);
    bluez_->requestName("org.bluez");
}

void FakeBluez::exportRoot() {
    root_ = sdbus::createObject(*bluez_, "/");
    // The object manager sits at the root so that it covers the adapter and the devices. The
    // InterfacesAdded and InterfacesRemoved signals of the objects below depend on it.
    root_->addObjectManager();
}

// The announce flag is for an adapter that arrives while org.bluez is already on the bus. Several
// objects share the adapter's path, one per group of interfaces, so that each group can appear at
// its own moment. The property getters read the members when asked, so a change needs a signal but
// no copying.
void FakeBluez::exportAdapter(bool announce) {
    adapterPresent_ = true;
    adapter_ = sdbus::createObject(*bluez_, kAdapterPath);
    adapter_->registerProperty(kAdapter, "Address", "s",
                               [](sdbus::PropertyGetReply& r) { r << std::string("00:00:5E:00:53:01"); });
    adapter_->registerProperty(kAdapter, "Powered", "b",
                               [this](sdbus::PropertyGetReply& r) { r << powered_; });
    adapter_->registerProperty(kAdapter, "Discoverable", "b",
                               [this](sdbus::PropertyGetReply& r) { r << discoverable_; });
    adapter_->finishRegistration();
    // Both manager pointers stay null in this case, and removeAdapter() relies on that to know
    // which interfaces to withdraw.
    if (!lowEnergy_) {
        // bluetoothd gives an adapter without LE neither a GATT nor an advertising manager.
        if (announce) adapter_->emitInterfacesAddedSignal();
        say("adapter added without LE");
        return;
    }
    gattManager_ = sdbus::createObject(*bluez_, kAdapterPath);
    gattManager_->registerMethod(kGattManager, "RegisterApplication", "oa{sv}", "",
                                 [this](sdbus::MethodCall call) { registerApplication(std::move(call)); });
    gattManager_->registerMethod(kGattManager, "UnregisterApplication", "o", "",
                                 [this](sdbus::MethodCall call) { unregisterApplication(std::move(call)); });
    gattManager_->finishRegistration();
    // The interfaces are named one by one, so the signal covers exactly these two, and a program
    // that registers its application on seeing it has to cope without the advertising manager.
    if (announce) adapter_->emitInterfacesAddedSignal({kAdapter, kGattManager});

    // As in bluetoothd, advertising comes a moment after the adapter itself.
    advertisingManager_ = sdbus::createObject(*bluez_, kAdapterPath);
    advertisingManager_->registerMethod(
        kAdvertisingManager, "RegisterAdvertisement", "oa{sv}", "",
        [this](sdbus::MethodCall call) { registerAdvertisement(std::move(call)); });
    advertisingManager_->registerMethod(
        kAdvertisingManager, "UnregisterAdvertisement", "o", "",
        [this](sdbus::MethodCall call) { unregisterAdvertisement(std::move(call)); });
    advertisingManager_->registerProperty(
        kAdvertisingManager, "ActiveInstances", "y",
        [this](sdbus::PropertyGetReply& r) { r << static_cast<std::uint8_t>(advertisements_.size()); });
    advertisingManager_->finishRegistration();
    if (announce) advertisingManager_->emitInterfacesAddedSignal({kAdvertisingManager});
    say("adapter added");
}

// Takes the adapter away while org.bluez stays on the bus. Each signal must go out while the
// object it speaks of still exists, so the signals come first and the resets after them.
// Applications are forgotten without a message to their owners, whereas advertisements get a
// Release.
void FakeBluez::removeAdapter() {
    if (!adapterPresent_) return;
    ++adapterGeneration_;  // registrations still being read fail with it
    burst_.reset();
    // Destroying the advertising manager releases every advertisement first.
    releaseAdvertisements();
    // The removal is announced before the map is cleared, because a destroyed object can no longer
    // emit.
    for (auto& [path, object] : deviceObjects_) object->emitInterfacesRemovedSignal();
    deviceObjects_.clear();
    devices_.clear();
    // As bluetoothd 5.66 takes an adapter down (seen on the real stack): its LE managers
    // go first, and for a moment Adapter1 stands alone.
    if (gattManager_) adapter_->emitInterfacesRemovedSignal({kGattManager, kAdvertisingManager});
    adapter_->emitInterfacesRemovedSignal();
    advertisingManager_.reset();
    gattManager_.reset();
    adapter_.reset();
    adapterPresent_ = false;
    applications_.clear();
    say("adapter removed");
}

// Behaves like a daemon that dies and comes back: no Release and no removal signals, only the loss
// of the name. Registrations and devices are lost. Power, discoverability, slots, counters,
// pending failures and recorded write replies survive, and adapterPresent_ is left alone so that
// takeBusName() exports the adapter again.
void FakeBluez::restart() {
    // Raised first, so that an answer belonging to the old connection is ignored by the callbacks
    // that captured the earlier number.
    ++instance_;
    burst_.reset();
    // The proxies and objects refer to the connection and must be gone before bluez_ is reset
    // further down.
    proxies_.clear();
    deviceObjects_.clear();
    devices_.clear();
    advertisingManager_.reset();
    gattManager_.reset();
    adapter_.reset();
    root_.reset();
    applications_.clear();
    advertisements_.clear();
    // Leaving the bus drops org.bluez with the old unique name; the new connection gets
    // a new one.
    bluez_.reset();
    takeBusName();
    say("restarted " + bluez_->getUniqueName());
}

void FakeBluez::setPowered(bool powered) {
    if (powered == powered_) return;
    powered_ = powered;
    if (!powered) {
        // Losing power ends each live link, and these disconnections are signalled before the
        // change of Powered. Registered applications and advertisements stay as they are.
        for (auto& [path, device] : devices_) {
            if (device.connected) setConnected(path, false);
        }
    }
    if (adapter_) adapter_->emitPropertiesChangedSignal(kAdapter, {"Powered"});
    say(powered ? "powered on" : "powered off");
}

// Returns the bus object of a device, creating and announcing it on first use. The caller may
// therefore name a path never seen before. Without an adapter it throws, and the hook that led
// here passes the error on to the test.
sdbus::IObject& FakeBluez::deviceObject(const std::string& path) {
    if (!adapterPresent_) throw sdbus::Error("org.bluez.Error.NotReady", "No adapter");
    auto& object = deviceObjects_[path];
    if (!object) {
        object = sdbus::createObject(*bluez_, path);
        // The getters copy the path because they outlive the argument, and they look the device up
        // at each read, so they show its present state.
        object->registerProperty(kDevice, "Connected", "b",
                                 [this, path](sdbus::PropertyGetReply& r) { r << devices_[path].connected; });
        object->registerProperty(kDevice, "Paired", "b",
                                 [this, path](sdbus::PropertyGetReply& r) { r << devices_[path].paired; });
        // All devices share the burst's latest value. The getter is also what fills the
        // PropertiesChanged signal, so the value has to be set before emitting.
        object->registerProperty(kDevice, "RSSI", "n", [this](sdbus::PropertyGetReply& r) {
            r << (burst_ ? burst_->rssi : std::int16_t{-60});
        });
        object->registerProperty(kDevice, "Adapter", "o", [](sdbus::PropertyGetReply& r) {
            r << sdbus::ObjectPath(kAdapterPath);
        });
        object->finishRegistration();
        object->emitInterfacesAddedSignal();
        devices_[path];
    }
    return *object;
}

// Setting the state it already has does nothing, which also means no second signal. The device
// object is fetched first, so that a missing adapter throws before anything changes.
void FakeBluez::setConnected(const std::string& path, bool connected) {
    auto& object = deviceObject(path);
    auto& device = devices_[path];
    if (device.connected == connected) return;
    device.connected = connected;
    // A bonded central encrypts the link again as it reconnects.
    device.encrypted = connected && device.paired;
    // The link's end clears an unpaired central's subscription; a paired one keeps it,
    // and no StartNotify comes when it returns.
    if (!connected && device.subscribed && !device.paired) {
        device.subscribed = false;
        // Another subscriber still needs the notifications, so only the last one to leave stops
        // them. Without the test for an application, callNotify would throw and the disconnection
        // would never be signalled.
        if (subscribers() == 0 && !applications_.empty()) callNotify("StopNotify");
    }
    object.emitPropertiesChangedSignal(kDevice, {"Connected"});
    say((connected ? "connected " : "disconnected ") + path);
}

// Proxies are kept per owner and path because an asynchronous answer needs its proxy to be alive
// when it arrives. The owner is the caller's unique bus name, so a proxy cannot end up talking to
// another program. References stay good until restart() clears the map.
sdbus::IProxy& FakeBluez::proxyFor(const std::string& owner, const std::string& path) {
    auto& proxy = proxies_[{owner, path}];
    if (!proxy) proxy = sdbus::createProxy(*bluez_, owner, path);
    return *proxy;
}

// Writes and notifications go to the application registered first; later ones are held and shown
// in the snapshot. The reference is good until the list of applications changes.
const Application& FakeBluez::firstApplication() const {
    if (applications_.empty())
        throw sdbus::Error("org.velmora.Error.NoApplication", "No application is registered");
    return applications_.front();
}

// The first characteristic that takes writes of some kind receives them all, in the order in which
// the objects were read. Callers name a device, not a characteristic.
const Characteristic& FakeBluez::packetCharacteristic() const {
    for (const auto& c : firstApplication().characteristics) {
        if (anyOf(c.flags, {"write", "write-without-response", "encrypt-write",
                            "encrypt-authenticated-write", "secure-write"}))
            return c;
    }
    throw sdbus::Error("org.velmora.Error.NoCharacteristic", "No writable characteristic");
}

const Characteristic& FakeBluez::notifyCharacteristic() const {
    for (const auto& c : firstApplication().characteristics) {
        // The flag was derived from kNotify at registration, so one that just indicates is passed
        // over.
        if (c.notify) return c;
    }
    throw sdbus::Error("org.velmora.Error.NoCharacteristic", "No characteristic notifies");
}

// A planned failure works once. It is copied before the erase, which destroys the stored one.
std::optional<sdbus::Error> FakeBluez::takeFailure(const std::string& method) {
    const auto found = failNext_.find(method);
    if (found == failNext_.end()) return std::nullopt;
    sdbus::Error error = found->second;
    failNext_.erase(found);
    return error;
}

// The reply is not sent from here. The call is copied into the callback and answered after the
// registrant has handed over its objects, so the registrant must keep serving the bus while its
// own request is pending. The event loop goes on meanwhile, which is why a restart or an adapter
// removal can come in between.
void FakeBluez::registerApplication(sdbus::MethodCall call) {
    sdbus::ObjectPath path;
    Properties options;
    call >> path >> options;
    const std::string owner = call.getSender();
    // Noted before the checks, so that PingRegistrant also works after a refused registration.
    lastRegistrant_ = owner;
    for (const auto& application : applications_) {
        if (application.owner == owner && application.path == path)
            return refuse(call, "org.bluez.Error.AlreadyExists", "Already Exists");
    }
    // bluetoothd reads the whole application before it answers.
    proxyFor(owner, path)
        .callMethodAsync("GetManagedObjects")
        .onInterface(kObjectManager)
        .uponReplyInvoke([this, call, owner, path, instance = instance_,
                          generation = adapterGeneration_](const sdbus::Error* error, Objects objects) {
            // After a restart the caller's request belonged to a connection that no longer exists,
            // so nothing is answered. After an adapter removal the caller is still waiting, and
            // gets a failure.
            if (instance != instance_) return;
            if (generation != adapterGeneration_)
                return refuse(call, kFailed, "Failed to register application");
            applicationObjectsRead(call, owner, path, error, objects);
        });
}

// Checks the whole application and stores it only if each service and characteristic passes; a
// refusal on the way leaves no trace in applications_. Services are collected in a first pass, so
// that a characteristic can name its service whatever the order of the objects.
void FakeBluez::applicationObjectsRead(const sdbus::MethodCall& call, const std::string& owner,
                                       const std::string& path, const sdbus::Error* error,
                                       const Objects& objects) {
    if (error) return refuse(call, kFailed, "Cannot read objects: " + error->getName());
    if (objects.empty()) return refuse(call, kFailed, "No object received");
    Application application{owner, path, {}, {}};
    for (const auto& [objectPath, interfaces] : objects) {
        // A service may sit at the application's own path, while a characteristic has to be below
        // it. Objects elsewhere are ignored rather than refused.
        if (objectPath != path && !under(objectPath, path)) continue;
        const auto service = interfaces.find(kGattService);
        if (service == interfaces.end()) continue;
        const auto text = property<std::string>(service->second, "UUID").value_or("");
        const auto uuid = fullUuid(text);
        // It is enough that Primary is present as a boolean: a service that says false is accepted
        // and stored that way.
        const auto primary = property<bool>(service->second, "Primary");
        // Each of these leaves the service out, which fails the whole application.
        if (!uuid || reservedUuid(*uuid) || !primary)
            return refuse(call, kFailed, "No valid service object found");
        // The UUID is stored as the program wrote it, not in its full form, so the snapshot shows
        // what was really sent.
        application.services.push_back({objectPath, text, *primary});
    }
    for (const auto& [objectPath, interfaces] : objects) {
        if (!under(objectPath, path)) continue;
        const auto characteristic = interfaces.find(kGattCharacteristic);
        if (characteristic == interfaces.end()) continue;
        const auto& properties = characteristic->second;
        const auto text = property<std::string>(properties, "UUID").value_or("");
        const auto uuid = fullUuid(text);
        const auto service = property<sdbus::ObjectPath>(properties, "Service");
        const auto flags = property<std::vector<std::string>>(properties, "Flags");
        // The service must be one accepted in the first pass. A Service property sent as a plain
        // string has the wrong type and fails too.
        const bool knownService =
            service && std::any_of(application.services.begin(), application.services.end(),
                                   [&](const Service& s) { return s.path == *service; });
        // A missing or empty list fails, and so does a single unknown flag among good ones.
        const bool flagsValid = flags && !flags->empty() &&
                                std::all_of(flags->begin(), flags->end(),
                                            [](const std::string& f) { return kKnownFlags.contains(f); });
        if (!uuid || reservedUuid(*uuid) || !knownService || !flagsValid)
            return refuse(call, kFailed, "No valid service object found");
        // The four booleans are worked out once and steer the traffic later. For {"encrypt-write",
        // "notify"} they are false, true, true, false: writes expect a reply and need encryption,
        // and subscribing is open to an unencrypted device.
        application.characteristics.push_back(
            {objectPath, text, *service, *flags, anyOf(*flags, {"write-without-response"}),
             anyOf(*flags, kEncryptedWrite), anyOf(*flags, kNotify), anyOf(*flags, kEncryptedNotify)});
    }
    if (application.services.empty()) return refuse(call, kFailed, "No valid service object found");
    // Looked up after the other checks, so an application that is refused for its own faults does
    // not use up the planned failure.
    if (auto failure = takeFailure("RegisterApplication"))
        return refuse(call, failure->getName(), failure->getMessage());
    applications_.push_back(std::move(application));
    ++counts_["registerApplication"];
    say("application registered " + owner + " " + path);
    // The application is stored, counted and printed before the reply, so a snapshot taken after
    // the reply shows it.
    reply(call);
}

void FakeBluez::unregisterApplication(sdbus::MethodCall call) {
    sdbus::ObjectPath path;
    call >> path;
    const auto found = std::find_if(applications_.begin(), applications_.end(), [&](const Application& a) {
        // The sender must match as well as the path, so a program cannot withdraw another's
        // application that has the same path.
        return a.owner == call.getSender() && a.path == path;
    });
    if (found == applications_.end()) return refuse(call, "org.bluez.Error.DoesNotExist", "Does Not Exist");
    applications_.erase(found);
    ++counts_["unregisterApplication"];
    say("application unregistered " + path);
    reply(call);
}

// Follows the same pattern as registerApplication, with up to two reads. The cheap refusals, for a
// duplicate and for full slots, come first and cause no traffic to the registrant.
void FakeBluez::registerAdvertisement(sdbus::MethodCall call) {
    sdbus::ObjectPath path;
    Properties options;
    call >> path >> options;
    const std::string owner = call.getSender();
    lastRegistrant_ = owner;
    for (const auto& advertisement : advertisements_) {
        if (advertisement.owner == owner && advertisement.path == path)
            return refuse(call, "org.bluez.Error.AlreadyExists", "Already Exists");
    }
    // Slots are counted before anything is read: other programs may hold them all.
    if (advertisements_.size() >= advertisementSlots_)
        return refuse(call, "org.bluez.Error.NotPermitted", "Maximum advertisements reached");
    // As GDBusClient does: the objects below the path first, then the properties.
    auto& proxy = proxyFor(owner, path);
    proxy.callMethodAsync("GetManagedObjects")
        .onInterface(kObjectManager)
        .uponReplyInvoke([this, call, owner, path, instance = instance_,
                          generation = adapterGeneration_](const sdbus::Error* error, Objects objects) {
            if (instance != instance_) return;
            if (generation != adapterGeneration_)
                return refuse(call, kFailed, "Failed to publish advertisement");
            // An error here is not fatal, since an advertisement need not have an object manager:
            // the properties are then asked for directly.
            if (!error) {
                const auto object = objects.find(sdbus::ObjectPath(path));
                // The object at exactly this path must carry the interface. If it does, its
                // properties are already in the answer and the second read is saved.
                if (object != objects.end() && object->second.contains(kAdvertisement))
                    return advertisementPropertiesRead(call, owner, path, nullptr,
                                                       object->second.at(kAdvertisement));
            }
            // Printed for the second read alone, so a test can tell which of the two ways was
            // taken.
            say("read advertisement properties " + path);
            proxyFor(owner, path)
                .callMethodAsync("GetAll")
                .onInterface(kProperties)
                .withArguments(std::string(kAdvertisement))
                .uponReplyInvoke([this, call, owner, path, instance, generation](
                                     const sdbus::Error* readError, Properties properties) {
                    if (instance != instance_) return;
                    if (generation != adapterGeneration_)
                        return refuse(call, kFailed, "Failed to publish advertisement");
                    advertisementPropertiesRead(call, owner, path, readError, properties);
                });
        });
}

// Turns the properties into the bytes that would go on air and stores the record if they fit. Type
// is required; the other properties have defaults, which also apply when one has the wrong type.
void FakeBluez::advertisementPropertiesRead(const sdbus::MethodCall& call, const std::string& owner,
                                            const std::string& path, const sdbus::Error* error,
                                            const Properties& properties) {
    if (error) return refuse(call, kFailed, "Failed to parse advertisement.");
    const auto type = property<std::string>(properties, "Type");
    if (!type || (*type != "peripheral" && *type != "broadcast"))
        return refuse(call, kFailed, "Failed to parse advertisement.");
    AdvertisementRecord record{owner, path, *type,
                               property<std::vector<std::string>>(properties, "ServiceUUIDs").value_or(std::vector<std::string>{}),
                               property<std::string>(properties, "LocalName").value_or(""),
                               property<bool>(properties, "Discoverable"), {}, {}};

    // Flags: the advertisement's own Discoverable wins; without it the kernel marks a
    // connectable advertisement discoverable only while the adapter is.
    std::optional<std::uint8_t> flags;
    // Three cases are kept apart here. An explicit true on an adapter that is not discoverable
    // gives 0x06, and on a discoverable one 0x02. An explicit false gives no flags at all, even if
    // the adapter is discoverable. Without the property, the adapter's state decides.
    if (record.discoverable) {
        if (*record.discoverable) {
            flags = kFlagGeneralDiscoverable;
            if (!discoverable_) *flags |= kFlagNoBrEdr;
        }
    } else if (*type == "peripheral" && discoverable_) {
        flags = kFlagGeneralDiscoverable;
    }
    auto& data = record.advertisingData;
    std::vector<std::uint8_t> uuids;
    for (const auto& text : record.serviceUuids) {
        const auto uuid = fullUuid(text);
        // One malformed UUID refuses the whole advertisement; it is not skipped.
        if (!uuid) return refuse(call, kFailed, "Failed to parse advertisement.");
        const auto bytes = uuidBytes(*uuid);
        uuids.insert(uuids.end(), bytes.begin(), bytes.end());
    }
    // Flags that come from the adapter's state go in front of the UUIDs, and flags the
    // advertisement asked for go behind them. The 2 is the length of the type byte and the flags
    // byte. The order shows in the snapshot's bytes.
    if (flags && !record.discoverable) data.insert(data.end(), {2, kAdFlags, *flags});
    if (!uuids.empty()) {
        // The length byte counts the type byte and the UUIDs but not itself: 17 for one UUID,
        // which makes 18 bytes in all.
        data.push_back(static_cast<std::uint8_t>(uuids.size() + 1));
        data.push_back(kAdUuid128All);
        data.insert(data.end(), uuids.begin(), uuids.end());
    }
    if (flags && record.discoverable) data.insert(data.end(), {2, kAdFlags, *flags});
    // One UUID with flags takes 18 + 3 = 21 bytes and fits; two take 34 and are refused. The check
    // also catches a list so long that the length byte above has wrapped, before a record is
    // stored.
    if (data.size() > kLegacyDataLength) return refuse(call, kFailed, "Failed to register advertisement");

    // The name goes alone in the scan response, cut at whatever byte fills it.
    if (!record.localName.empty()) {
        // Two bytes go to the length and the type, which leaves 29. A name of 30 bytes is cut to
        // 29 and marked as shortened, with a length byte of 30; a name of exactly 29 stays
        // complete. Both fill the 31 bytes.
        const std::size_t room = kLegacyDataLength - 2;
        const bool cut = record.localName.size() > room;
        const std::size_t length = cut ? room : record.localName.size();
        record.scanResponse.push_back(static_cast<std::uint8_t>(length + 1));
        record.scanResponse.push_back(cut ? kAdNameShort : kAdNameComplete);
        record.scanResponse.insert(record.scanResponse.end(), record.localName.begin(),
                                   record.localName.begin() + static_cast<long>(length));
    }
    // As for applications, the planned failure is spent on an advertisement that would otherwise
    // have been accepted.
    if (auto failure = takeFailure("RegisterAdvertisement"))
        return refuse(call, failure->getName(), failure->getMessage());
    advertisements_.push_back(std::move(record));
    ++counts_["registerAdvertisement"];
    say("advertisement registered " + owner + " " + path);
    reply(call);
}

void FakeBluez::unregisterAdvertisement(sdbus::MethodCall call) {
    sdbus::ObjectPath path;
    call >> path;
    const auto found = std::find_if(advertisements_.begin(), advertisements_.end(),
                                    [&](const AdvertisementRecord& a) {
                                        return a.owner == call.getSender() && a.path == path;
                                    });
    // An owner that withdraws its advertisement gets this reply and no Release.
    if (found == advertisements_.end()) return refuse(call, "org.bluez.Error.DoesNotExist", "Does Not Exist");
    advertisements_.erase(found);
    ++counts_["unregisterAdvertisement"];
    say("advertisement unregistered " + path);
    reply(call);
}

// bluetoothd tells each advertisement it drops (its adapter went, or its time ran
// out) with Release, expecting no reply.
void FakeBluez::releaseAdvertisements() {
    for (const auto& advertisement : advertisements_) {
        auto& proxy = proxyFor(advertisement.owner, advertisement.path);
        auto release = proxy.createMethodCall(kAdvertisement, "Release");
        // With this mark the call returns as soon as it is sent. Without it, the loop would block
        // on each owner in turn, waiting for an answer.
        release.dontExpectReply();
        proxy.callMethod(release);
        say("released advertisement " + advertisement.path);
    }
    // Cleared after the loop, which still needs the owners and paths.
    advertisements_.clear();
}

// Returns the time just before the value goes out. The characteristic is looked up first, so that
// without an application the hook fails before a device gets connected.
std::uint64_t FakeBluez::writeCommand(const std::string& devicePath, const std::vector<std::uint8_t>& value) {
    const auto& characteristic = packetCharacteristic();
    // A test need not connect the device itself. The connection signal goes out before the time is
    // taken and does not count towards it.
    if (!devices_[devicePath].connected) setConnected(devicePath, true);
    const std::uint64_t sentAt = monotonicNanoseconds();
    // A command has no response to carry an error: the stack drops it.
    if (characteristic.writeNeedsEncryption && !devices_[devicePath].encrypted) {
        say("dropped unencrypted write command from " + devicePath);
        return sentAt;
    }
    sendWriteValue(characteristic, devicePath, value);
    return sentAt;
}

std::string FakeBluez::writeRequest(const std::string& devicePath, const std::vector<std::uint8_t>& value) {
    const auto& characteristic = packetCharacteristic();
    if (!devices_[devicePath].connected) setConnected(devicePath, true);
    if (characteristic.writeNeedsEncryption && !devices_[devicePath].encrypted) {
        // The refusal is recorded like an answer from the application, so the snapshot lists both,
        // though the application never saw this write.
        writeReplies_.emplace_back(devicePath, kInsufficientEncryption);
        return kInsufficientEncryption;
    }
    // Does not wait for the application. Its verdict arrives later in writeReplies_, and only if
    // the characteristic does not take writes without response.
    sendWriteValue(characteristic, devicePath, value);
    return "";
}

// As chrc_write_cb: a characteristic that takes writes without response gets every
// write as a call expecting no reply, the stack having answered the central itself.
void FakeBluez::sendWriteValue(const Characteristic& characteristic, const std::string& devicePath,
                               const std::vector<std::uint8_t>& value) {
    // The owner comes from the first application, the same one that packetCharacteristic()
    // searched, so path and owner belong together.
    auto& proxy = proxyFor(firstApplication().owner, characteristic.path);
    auto call = proxy.createMethodCall(kGattCharacteristic, "WriteValue");
    // "offset" only when non-zero and "prepare-authorize" only for prepared writes to
    // an "authorize" characteristic: neither happens here.
    call << value
         << Properties{{"device", sdbus::Variant(sdbus::ObjectPath(devicePath))},
                       {"link", sdbus::Variant(std::string("LE"))},
                       {"mtu", sdbus::Variant(kMtu)}};
    if (characteristic.withoutResponse) {
        call.dontExpectReply();
        proxy.callMethod(call);
        return;
    }
    // The callback runs from the event loop, and both an error name and a success are recorded
    // with the device. An answer that arrives after a restart is dropped.
    proxy.callMethod(call, [this, devicePath, instance = instance_](sdbus::MethodReply&,
                                                                     const sdbus::Error* error) {
        if (instance == instance_) writeReplies_.emplace_back(devicePath, error ? error->getName() : "");
    });
}

// A write to the notify characteristic's client configuration descriptor, which
// always expects a response.
std::string FakeBluez::subscribe(const std::string& devicePath) {
    const auto& characteristic = notifyCharacteristic();
    if (!devices_[devicePath].connected) setConnected(devicePath, true);
    auto& device = devices_[devicePath];
    // The refusal comes before the subscription is recorded, so the application hears nothing of
    // it. The device stays connected and can pair and try again.
    if (characteristic.subscribeNeedsEncryption && !device.encrypted) {
        say("subscription refused: " + std::string(kInsufficientEncryption) + " " + devicePath);
        return kInsufficientEncryption;
    }
    // A repeated subscription by the same device succeeds without a second StartNotify. A
    // different device does cause one, even while others are subscribed.
    if (device.subscribed) return "";
    device.subscribed = true;
    callNotify("StartNotify");
    return "";
}

void FakeBluez::unsubscribe(const std::string& devicePath) {
    auto& device = devices_[devicePath];
    if (!device.subscribed) return;
    // Cleared before the count, so that this device is not counted as one that still listens.
    device.subscribed = false;
    if (subscribers() == 0) callNotify("StopNotify");
}

// Includes paired devices that are disconnected, because they keep their subscription. StopNotify
// is therefore held back while such a device is away.
int FakeBluez::subscribers() const {
    return static_cast<int>(std::count_if(devices_.begin(), devices_.end(),
                                          [](const auto& entry) { return entry.second.subscribed; }));
}

// The two notification calls carry no arguments and expect no reply, so an error raised by the
// application is not seen here.
void FakeBluez::callNotify(const char* method) {
    const auto& characteristic = notifyCharacteristic();
    auto& proxy = proxyFor(firstApplication().owner, characteristic.path);
    auto call = proxy.createMethodCall(kGattCharacteristic, method);
    call.dontExpectReply();
    proxy.callMethod(call);
    say(std::string(method) + " sent");
}

// Other devices nearby while some program scans: signal-strength updates spread evenly
// over `devices`, `perSecond` in all.
void FakeBluez::startSignalBurst(std::uint32_t devices, std::uint32_t perSecond) {
    // Zero for either number stops a running burst, and keeps the division below from dividing by
    // zero.
    if (devices == 0 || perSecond == 0) {
        burst_.reset();
        return;
    }
    Burst burst;
    for (std::uint32_t i = 0; i < devices; ++i) {
        char path[64];
        // The number fills one byte of the path, so device 256 has the same path as device 0, and
        // larger counts reuse the existing objects.
        std::snprintf(path, sizeof path, "%s/dev_00_00_5E_00_54_%02X", kAdapterPath, i & 0xffu);
        burst.devices.emplace_back(path);
        // The devices are created and announced now, so the burst itself consists of property
        // changes. Without an adapter this throws while burst_ still holds its earlier value.
        deviceObject(path);
    }
    // 200 signals per second give an interval of 5000000 ns. The first one is due at once.
    burst.intervalNs = 1000000000u / perSecond;
    burst.nextNs = monotonicNanoseconds();
    burst_ = std::move(burst);
    say("signal burst started");
}

// Sends whatever has come due since the last round, moving through the devices in turn: with three
// devices the order is 0, 1, 2, 0.
void FakeBluez::emitDueSignals() {
    if (!burst_) return;
    const std::uint64_t now = monotonicNanoseconds();
    while (burst_ && burst_->nextNs <= now) {
        // Runs from -40 down to -89 and starts again. It is set before the signal because the
        // getter for RSSI reads it during the emission.
        burst_->rssi = static_cast<std::int16_t>(-40 - static_cast<int>(burst_->next % 50));
        deviceObject(burst_->devices[burst_->next % burst_->devices.size()])
            .emitPropertiesChangedSignal(kDevice, {"RSSI"});
        ++burst_->next;
        // Counted on from the due time and not from now, so signals delayed by a busy loop are
        // made up and the average rate holds.
        burst_->nextNs += burst_->intervalNs;
    }
}

std::optional<std::uint64_t> FakeBluez::burstDeadline() const {
    if (!burst_) return std::nullopt;
    return burst_->nextNs;
}

// Describes the state as JSON, with characteristics nested under their services. It changes
// nothing, so a test can call it repeatedly while waiting for a state.
std::string FakeBluez::snapshot() const {
    using nlohmann::json;
    json applications = json::array();
    for (const auto& application : applications_) {
        json services = json::array();
        for (const auto& service : application.services) {
            json characteristics = json::array();
            for (const auto& c : application.characteristics) {
                if (c.service == service.path)
                    characteristics.push_back({{"path", c.path}, {"uuid", c.uuid}, {"flags", c.flags}});
            }
            services.push_back({{"path", service.path},
                                {"uuid", service.uuid},
                                {"primary", service.primary},
                                {"characteristics", characteristics}});
        }
        applications.push_back(
            {{"owner", application.owner}, {"path", application.path}, {"services", services}});
    }
    json advertisements = json::array();
    for (const auto& a : advertisements_) {
        // A missing Discoverable becomes null, distinct from an explicit false. The packets are
        // given in hex because a name cut in the middle of a UTF-8 character would make dump()
        // throw if it were passed as text.
        advertisements.push_back({{"owner", a.owner},
                                  {"path", a.path},
                                  {"type", a.type},
                                  {"serviceUUIDs", a.serviceUuids},
                                  {"localName", a.localName},
                                  {"discoverable", a.discoverable ? json(*a.discoverable) : json()},
                                  {"advertisingData", hex(a.advertisingData)},
                                  {"scanResponse", hex(a.scanResponse)}});
    }
    // The list grows over the whole run, across restarts too, so a test has to look at what was
    // added since its last snapshot.
    json writeReplies = json::array();
    for (const auto& [device, error] : writeReplies_)
        writeReplies.push_back({{"device", device}, {"error", error}});
    json counts = json::object();
    // The names are fixed here so that a count that has not started yet shows as 0 instead of
    // being absent.
    for (const char* name : {"registerApplication", "unregisterApplication", "registerAdvertisement",
                             "unregisterAdvertisement"}) {
        const auto found = counts_.find(name);
        counts[name] = found == counts_.end() ? 0 : found->second;
    }
    return json{{"owner", bluez_->getUniqueName()},
                {"adapter", adapterPresent_},
                {"powered", powered_},
                {"subscribers", subscribers()},
                {"applications", applications},
                {"advertisements", advertisements},
                {"counts", counts},
                {"writeReplies", writeReplies}}
        .dump();
}

// Serves both connections until SIGTERM or SIGINT arrives, then returns 0.
int FakeBluez::run() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // The signals must be blocked for signalfd to receive them; otherwise their default action
    // would end the process. This is done before "ready" is printed, so a test may stop the
    // program as soon as it reads that line.
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);
    if (signals < 0) throw std::runtime_error("signalfd failed");
    say("ready " + bluez_->getUniqueName());
    while (true) {
        // Asked for anew in each round, because the wanted events and the timeout change with the
        // traffic, and the descriptor changes with a restart.
        const auto hooks = hooks_->getEventLoopPollData();
        const auto bluez = bluez_->getEventLoopPollData();
        pollfd fds[3] = {{signals, POLLIN, 0}, {hooks.fd, hooks.events, 0}, {bluez.fd, bluez.events, 0}};
        int timeout = -1;
        // Keeps the shortest wait. A negative candidate means no deadline and is skipped, while 0
        // means that something is due already and wins.
        const auto sooner = [&timeout](int candidate) {
            if (candidate >= 0 && (timeout < 0 || candidate < timeout)) timeout = candidate;
        };
        sooner(pollTimeout(hooks.timeout_usec));
        sooner(pollTimeout(bluez.timeout_usec));
        // The burst counts in nanoseconds and pollTimeout expects microseconds.
        if (const auto burst = burstDeadline()) sooner(pollTimeout(*burst / 1000u));
        // An interrupted poll is not a failure: the events are still zero, so the round goes on
        // and processes what is pending.
        if (poll(fds, 3, timeout) < 0 && errno != EINTR) throw std::runtime_error("poll failed");
        if (fds[0].revents) {
            close(signals);
            return 0;
        }
        // A hook may replace the bluez connection (Restart), so it is fetched afresh.
        while (hooks_->processPendingRequest()) {
        }
        // Both connections are drained until nothing is left. sd-bus may have read several
        // messages from the socket at once, and poll would not report those again.
        while (bluez_->processPendingRequest()) {
        }
        emitDueSignals();
    }
}

}  // namespace velmora::fake_bluez
