#include "fake_bluez.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
constexpr char kHooksName[] = "org.velmora.FakeBluez";
constexpr char kHooksPath[] = "/org/velmora/fake";
constexpr char kHooks[] = "org.velmora.FakeBluez1";
constexpr std::uint16_t kMtu = 185;

// The flags bluetoothd 5.66 accepts on a characteristic; any other fails registration.
const std::set<std::string> kKnownFlags = {
    "broadcast", "read", "write-without-response", "write", "notify", "indicate",
    "authenticated-signed-writes", "extended-properties", "reliable-write", "writable-auxiliaries",
    "encrypt-read", "encrypt-write", "encrypt-notify", "encrypt-indicate",
    "encrypt-authenticated-read", "encrypt-authenticated-write", "encrypt-authenticated-notify",
    "encrypt-authenticated-indicate", "secure-read", "secure-write", "secure-notify",
    "secure-indicate", "authorize"};

// One line on standard output per event, for tests that wait on them.
void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void reply(const sdbus::MethodCall& call) {
    if (!call.doesntExpectReply()) call.createReply().send();
}

void refuse(const sdbus::MethodCall& call, const std::string& name, const std::string& message) {
    say("refused " + call.getMemberName() + ": " + message);
    if (!call.doesntExpectReply()) call.createErrorReply(sdbus::Error(name, message)).send();
}

bool under(const std::string& path, const std::string& root) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           (root == "/" || path[root.size()] == '/');
}

template <typename T>
std::optional<T> property(const std::map<std::string, sdbus::Variant>& properties,
                          const std::string& name) {
    const auto found = properties.find(name);
    if (found == properties.end() || !found->second.containsValueOfType<T>()) return std::nullopt;
    return found->second.get<T>();
}

std::uint64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

int pollTimeout(std::uint64_t deadlineUsec) {
    if (deadlineUsec == UINT64_MAX) return -1;
    const std::uint64_t nowUsec = monotonicNanoseconds() / 1000u;
    if (deadlineUsec <= nowUsec) return 0;
    return static_cast<int>(std::min<std::uint64_t>((deadlineUsec - nowUsec + 999) / 1000, 60000));
}

}  // namespace

FakeBluez::FakeBluez() {
    takeBusName();
    hooks_ = sdbus::createSystemBusConnection(kHooksName);
    hooksObject_ = sdbus::createObject(*hooks_, kHooksPath);
    auto& hooks = *hooksObject_;
    // A hook answers once it is done; what it sent on the way is on the bus before that.
    const auto method = [&hooks](const char* name, const char* signature,
                                 std::function<void(sdbus::MethodCall&)> body) {
        hooks.registerMethod(kHooks, name, signature, "",
                             [body = std::move(body)](sdbus::MethodCall call) {
                                 body(call);
                                 reply(call);
                             });
    };
    method("SetPowered", "b", [this](sdbus::MethodCall& call) {
        bool powered = false;
        call >> powered;
        setPowered(powered);
    });
    method("RemoveAdapter", "", [this](sdbus::MethodCall&) { removeAdapter(); });
    method("AddAdapter", "", [this](sdbus::MethodCall&) {
        if (!adapterPresent_) exportAdapter(true);
    });
    method("Restart", "", [this](sdbus::MethodCall&) { restart(); });
    method("StartNotify", "", [this](sdbus::MethodCall&) { callNotify("StartNotify"); });
    method("StopNotify", "", [this](sdbus::MethodCall&) { callNotify("StopNotify"); });
    // Answers with the CLOCK_MONOTONIC nanoseconds at which the WriteValue went out.
    hooks.registerMethod(kHooks, "Write", "oay", "t", [this](sdbus::MethodCall call) {
        sdbus::ObjectPath path;
        std::vector<std::uint8_t> value;
        call >> path >> value;
        const std::uint64_t sentAt = write(path, value);
        auto answer = call.createReply();
        answer << sentAt;
        answer.send();
    });
    method("SetConnected", "ob", [this](sdbus::MethodCall& call) {
        sdbus::ObjectPath path;
        bool connected = false;
        call >> path >> connected;
        setConnected(path, connected);
    });
    hooks.registerMethod(kHooks, "Snapshot", "", "s", [this](sdbus::MethodCall call) {
        auto answer = call.createReply();
        answer << snapshot();
        answer.send();
    });
    hooksObject_->finishRegistration();
}

FakeBluez::~FakeBluez() = default;

void FakeBluez::takeBusName() {
    bluez_ = sdbus::createSystemBusConnection();
    exportRoot();
    if (adapterPresent_) exportAdapter(false);
    bluez_->requestName("org.bluez");
}

void FakeBluez::exportRoot() {
    root_ = sdbus::createObject(*bluez_, "/");
    root_->addObjectManager();
}

void FakeBluez::exportAdapter(bool announce) {
    adapterPresent_ = true;
    adapter_ = sdbus::createObject(*bluez_, kAdapterPath);
    adapter_->registerProperty(kAdapter, "Address", "s",
                               [](sdbus::PropertyGetReply& r) { r << std::string("00:00:5E:00:53:01"); });
    adapter_->registerProperty(kAdapter, "Powered", "b",
                               [this](sdbus::PropertyGetReply& r) { r << powered_; });
    adapter_->registerMethod(kGattManager, "RegisterApplication", "oa{sv}", "",
                             [this](sdbus::MethodCall call) { registerApplication(std::move(call)); });
    adapter_->registerMethod(kGattManager, "UnregisterApplication", "o", "",
                             [this](sdbus::MethodCall call) { unregisterApplication(std::move(call)); });
    adapter_->finishRegistration();
    if (announce) adapter_->emitInterfacesAddedSignal();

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

void FakeBluez::removeAdapter() {
    if (!adapterPresent_) return;
    for (auto& [path, object] : devices_) object->emitInterfacesRemovedSignal();
    devices_.clear();
    connected_.clear();
    adapter_->emitInterfacesRemovedSignal();
    advertisingManager_.reset();
    adapter_.reset();
    adapterPresent_ = false;
    // The adapter took every registration with it.
    applications_.clear();
    advertisements_.clear();
    say("adapter removed");
}

void FakeBluez::restart() {
    ++instance_;
    proxies_.clear();
    devices_.clear();
    connected_.clear();
    advertisingManager_.reset();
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
        for (auto& [path, connected] : connected_) {
            if (connected) setConnected(path, false);
        }
    }
    if (adapter_) adapter_->emitPropertiesChangedSignal(kAdapter, {"Powered"});
    say(powered ? "powered on" : "powered off");
}

sdbus::IObject& FakeBluez::device(const std::string& path) {
    if (!adapterPresent_) throw sdbus::Error("org.bluez.Error.NotReady", "No adapter");
    auto& object = devices_[path];
    if (!object) {
        object = sdbus::createObject(*bluez_, path);
        object->registerProperty(kDevice, "Connected", "b",
                                 [this, path](sdbus::PropertyGetReply& r) { r << connected_[path]; });
        object->registerProperty(kDevice, "Adapter", "o", [](sdbus::PropertyGetReply& r) {
            r << sdbus::ObjectPath(kAdapterPath);
        });
        object->finishRegistration();
        object->emitInterfacesAddedSignal();
    }
    return *object;
}

void FakeBluez::setConnected(const std::string& path, bool connected) {
    auto& object = device(path);
    connected_[path] = connected;
    object.emitPropertiesChangedSignal(kDevice, {"Connected"});
    say((connected ? "connected " : "disconnected ") + path);
}

sdbus::IProxy& FakeBluez::proxyFor(const std::string& owner, const std::string& path) {
    auto& proxy = proxies_[{owner, path}];
    if (!proxy) proxy = sdbus::createProxy(*bluez_, owner, path);
    return *proxy;
}

const Application& FakeBluez::firstApplication() const {
    if (applications_.empty())
        throw sdbus::Error("org.velmora.Error.NoApplication", "No application is registered");
    return applications_.front();
}

const Characteristic& FakeBluez::characteristicWith(const std::vector<std::string>& anyOfFlags) const {
    for (const auto& characteristic : firstApplication().characteristics) {
        for (const auto& flag : anyOfFlags) {
            if (std::find(characteristic.flags.begin(), characteristic.flags.end(), flag) !=
                characteristic.flags.end())
                return characteristic;
        }
    }
    throw sdbus::Error("org.velmora.Error.NoCharacteristic", "No characteristic has that flag");
}

void FakeBluez::registerApplication(sdbus::MethodCall call) {
    sdbus::ObjectPath path;
    Properties options;
    call >> path >> options;
    const std::string owner = call.getSender();
    for (const auto& application : applications_) {
        if (application.owner == owner && application.path == path)
            return refuse(call, "org.bluez.Error.AlreadyExists", "Already Exists");
    }
    // bluetoothd reads the whole application before it answers.
    proxyFor(owner, path)
        .callMethodAsync("GetManagedObjects")
        .onInterface(kObjectManager)
        .uponReplyInvoke([this, call, owner, path, instance = instance_](const sdbus::Error* error,
                                                                         Objects objects) {
            if (instance == instance_) applicationObjectsRead(call, owner, path, error, objects);
        });
}

void FakeBluez::applicationObjectsRead(const sdbus::MethodCall& call, const std::string& owner,
                                       const std::string& path, const sdbus::Error* error,
                                       const Objects& objects) {
    if (error) return refuse(call, "org.bluez.Error.Failed", "Cannot read objects: " + error->getName());
    Application application{owner, path, {}, {}};
    for (const auto& [objectPath, interfaces] : objects) {
        if (!under(objectPath, path)) continue;
        const auto service = interfaces.find(kGattService);
        if (service == interfaces.end()) continue;
        const auto uuid = property<std::string>(service->second, "UUID");
        if (!uuid) return refuse(call, "org.bluez.Error.Failed", "Service without UUID");
        application.services.push_back(
            {objectPath, *uuid, property<bool>(service->second, "Primary").value_or(false)});
    }
    for (const auto& [objectPath, interfaces] : objects) {
        if (!under(objectPath, path)) continue;
        const auto characteristic = interfaces.find(kGattCharacteristic);
        if (characteristic == interfaces.end()) continue;
        const auto& properties = characteristic->second;
        const auto uuid = property<std::string>(properties, "UUID");
        const auto service = property<sdbus::ObjectPath>(properties, "Service");
        const auto flags = property<std::vector<std::string>>(properties, "Flags");
        if (!uuid || !service || !flags)
            return refuse(call, "org.bluez.Error.Failed", "Characteristic lacks UUID, Service or Flags");
        if (std::none_of(application.services.begin(), application.services.end(),
                         [&](const Service& s) { return s.path == *service; }))
            return refuse(call, "org.bluez.Error.Failed", "Characteristic of an unknown service");
        for (const auto& flag : *flags) {
            if (!kKnownFlags.contains(flag))
                return refuse(call, "org.bluez.Error.Failed", "Unknown flag " + flag);
        }
        application.characteristics.push_back({objectPath, *uuid, *service, *flags});
    }
    if (application.services.empty())
        return refuse(call, "org.bluez.Error.Failed", "No valid service object found");
    applications_.push_back(std::move(application));
    ++counts_["registerApplication"];
    say("application registered " + owner + " " + path);
    reply(call);
}

void FakeBluez::unregisterApplication(sdbus::MethodCall call) {
    sdbus::ObjectPath path;
    call >> path;
    const auto found = std::find_if(applications_.begin(), applications_.end(), [&](const Application& a) {
        return a.owner == call.getSender() && a.path == path;
    });
    if (found == applications_.end()) return refuse(call, "org.bluez.Error.DoesNotExist", "Does Not Exist");
    applications_.erase(found);
    ++counts_["unregisterApplication"];
    say("application unregistered " + path);
    reply(call);
}

void FakeBluez::registerAdvertisement(sdbus::MethodCall call) {
    sdbus::ObjectPath path;
    Properties options;
    call >> path >> options;
    const std::string owner = call.getSender();
    for (const auto& advertisement : advertisements_) {
        if (advertisement.owner == owner && advertisement.path == path)
            return refuse(call, "org.bluez.Error.AlreadyExists", "Already Exists");
    }
    proxyFor(owner, path)
        .callMethodAsync("GetAll")
        .onInterface(kProperties)
        .withArguments(std::string(kAdvertisement))
        .uponReplyInvoke([this, call, owner, path, instance = instance_](const sdbus::Error* error,
                                                                         Properties properties) {
            if (instance == instance_) advertisementPropertiesRead(call, owner, path, error, properties);
        });
}

void FakeBluez::advertisementPropertiesRead(const sdbus::MethodCall& call, const std::string& owner,
                                            const std::string& path, const sdbus::Error* error,
                                            const Properties& properties) {
    if (error) return refuse(call, "org.bluez.Error.Failed", "Cannot read advertisement: " + error->getName());
    const auto type = property<std::string>(properties, "Type");
    if (!type || (*type != "peripheral" && *type != "broadcast"))
        return refuse(call, "org.bluez.Error.Failed", "Failed to parse advertisement");
    advertisements_.push_back(
        {owner, path, *type,
         property<std::vector<std::string>>(properties, "ServiceUUIDs").value_or(std::vector<std::string>{}),
         property<std::string>(properties, "LocalName").value_or("")});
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
    if (found == advertisements_.end()) return refuse(call, "org.bluez.Error.DoesNotExist", "Does Not Exist");
    advertisements_.erase(found);
    ++counts_["unregisterAdvertisement"];
    say("advertisement unregistered " + path);
    reply(call);
}

std::uint64_t FakeBluez::write(const std::string& devicePath, const std::vector<std::uint8_t>& value) {
    const auto& characteristic = characteristicWith({"write", "write-without-response"});
    if (!connected_[devicePath]) setConnected(devicePath, true);
    auto& proxy = proxyFor(firstApplication().owner, characteristic.path);
    auto call = proxy.createMethodCall(kGattCharacteristic, "WriteValue");
    call << value
         << Properties{{"device", sdbus::Variant(sdbus::ObjectPath(devicePath))},
                       {"mtu", sdbus::Variant(kMtu)},
                       {"link", sdbus::Variant(std::string("LE"))}};
    const auto& flags = characteristic.flags;
    const std::uint64_t sentAt = monotonicNanoseconds();
    if (std::find(flags.begin(), flags.end(), "write-without-response") != flags.end()) {
        // The stack acknowledges such writes itself; the application is never asked.
        call.dontExpectReply();
        proxy.callMethod(call);
        return sentAt;
    }
    proxy.callMethod(call, [this, devicePath, instance = instance_](sdbus::MethodReply&,
                                                                     const sdbus::Error* error) {
        if (instance == instance_) writeReplies_.emplace_back(devicePath, error ? error->getName() : "");
    });
    return sentAt;
}

void FakeBluez::callNotify(const char* method) {
    const auto& characteristic = characteristicWith({"notify"});
    auto& proxy = proxyFor(firstApplication().owner, characteristic.path);
    auto call = proxy.createMethodCall(kGattCharacteristic, method);
    call.dontExpectReply();
    proxy.callMethod(call);
}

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
        advertisements.push_back({{"owner", a.owner},
                                  {"path", a.path},
                                  {"type", a.type},
                                  {"serviceUUIDs", a.serviceUuids},
                                  {"localName", a.localName}});
    }
    json writeReplies = json::array();
    for (const auto& [device, error] : writeReplies_)
        writeReplies.push_back({{"device", device}, {"error", error}});
    json counts = json::object();
    for (const char* name : {"registerApplication", "unregisterApplication", "registerAdvertisement",
                             "unregisterAdvertisement"}) {
        const auto found = counts_.find(name);
        counts[name] = found == counts_.end() ? 0 : found->second;
    }
    return json{{"owner", bluez_->getUniqueName()},
                {"adapter", adapterPresent_},
                {"powered", powered_},
                {"applications", applications},
                {"advertisements", advertisements},
                {"counts", counts},
                {"writeReplies", writeReplies}}
        .dump();
}

int FakeBluez::run() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);
    if (signals < 0) throw std::runtime_error("signalfd failed");
    say("ready " + bluez_->getUniqueName());
    while (true) {
        const auto hooks = hooks_->getEventLoopPollData();
        const auto bluez = bluez_->getEventLoopPollData();
        pollfd fds[3] = {{signals, POLLIN, 0}, {hooks.fd, hooks.events, 0}, {bluez.fd, bluez.events, 0}};
        const int timeouts[2] = {pollTimeout(hooks.timeout_usec), pollTimeout(bluez.timeout_usec)};
        int timeout = timeouts[0];
        if (timeout < 0 || (timeouts[1] >= 0 && timeouts[1] < timeout)) timeout = timeouts[1];
        if (poll(fds, 3, timeout) < 0 && errno != EINTR) throw std::runtime_error("poll failed");
        if (fds[0].revents) {
            close(signals);
            return 0;
        }
        // A hook may replace the bluez connection (Restart), so it is fetched afresh.
        while (hooks_->processPendingRequest()) {
        }
        while (bluez_->processPendingRequest()) {
        }
    }
}

}  // namespace velmora::fake_bluez
