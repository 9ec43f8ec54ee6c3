/*
 * Builds a desktop session in a temporary folder and then plays its user. The constructor goes in
 * order of need: folders, session bus, system bus, PipeWire, shell, portal backend, portal, mostly
 * waiting for a socket file or a bus name before the next step. Each program goes through run(),
 * which puts the shared environment_ in front of its arguments. The dialog methods poll
 * focusedWindow() until the portal's dialog can take keys and then type through user_. The
 * destructor takes things down in the opposite direction, the folder last.
 */
#include "support/headless_gnome.hpp"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>

#include <sdbus-c++/sdbus-c++.h>

#include "support/bus_config.hpp"
#include "support/private_bus.hpp"  // waitUntil

namespace velmora::test {

namespace {

constexpr double kStartTimeout = 30;  // s: gnome-shell takes a few seconds, more under load
constexpr char kSocketName[] = "velmora-gnome";
// Mutter's monitors in its order, as started: connector, mode, place in the layout.
struct VirtualMonitor {
    const char* connector;
    const char* mode;
    std::int32_t x;
};
// The index here is the monitor number used by arrangeMonitors(), so the order and sizes must
// match the --virtual-monitor arguments given to gnome-shell. The second starts at x = 1920, the
// width of the first, so the two touch without a gap.
constexpr VirtualMonitor kMonitors[] = {{"Meta-0", "1920x1080@60.000", 0}, {"Meta-1", "1280x720@60.000", 1920}};
constexpr char kPortalDialog[] = "Remote desktop";  // the dialog's title
constexpr std::chrono::milliseconds kSettle{500};
// X keysyms.
constexpr std::uint32_t kEscape = 0xff1b;
constexpr std::uint32_t kTab = 0xff09;
constexpr std::uint32_t kLeftTab = 0xfe20;  // what Shift+Tab sends
constexpr std::uint32_t kShift = 0xffe1;
constexpr std::uint32_t kControl = 0xffe3;
constexpr std::uint32_t kAlt = 0xffe9;
constexpr std::uint32_t kDown = 0xff54;
constexpr std::uint32_t kHome = 0xff50;
constexpr std::uint32_t kSpace = 0x20;
constexpr std::uint32_t kS = 0x73;

// A failed call counts as "not owned", so a waitUntil() around this keeps polling instead of
// ending with an exception.
bool nameOwned(sdbus::IConnection& bus, const std::string& name) {
    try {
        bool has = false;
        sdbus::createProxy(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus")
            ->callMethod("NameHasOwner")
            .onInterface("org.freedesktop.DBus")
            .withArguments(name)
            .storeResultsTo(has);
        return has;
    } catch (const sdbus::Error&) {
        return false;
    }
}

}  // namespace

HeadlessGnome::HeadlessGnome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-gnome-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    home_ = pattern;
    const auto runtime = home_ / "runtime";
    for (const auto& folder : {runtime, home_ / "config", home_ / "data", home_ / "cache"})
        std::filesystem::create_directories(folder);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const auto systemSocket = home_ / "system_bus_socket";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // dbus-daemon reads the file.
    std::ofstream(home_ / "system.conf") << busConfig("system", "unix:path=" + systemSocket.string());

    sessionBus_ = std::make_unique<PrivateSessionBus>();
    // "env" takes the NAME=value words and then becomes the program that follows them, so the
    // process id stays that of the program. WAYLAND_DISPLAY must stay the last entry, because the
    // constructor later overwrites back().
    environment_ = {"env",
                    "HOME=" + home_.string(),
                    "XDG_RUNTIME_DIR=" + runtime.string(),
                    "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                    "XDG_DATA_HOME=" + (home_ / "data").string(),
                    "XDG_CACHE_HOME=" + (home_ / "cache").string(),
                    "DBUS_SESSION_BUS_ADDRESS=" + sessionBus_->address(),
                    "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + systemSocket.string(),
                    "XDG_CURRENT_DESKTOP=GNOME",
                    "XDG_SESSION_TYPE=wayland",
                    "GSETTINGS_BACKEND=memory",
                    "NO_AT_BRIDGE=1",
                    "GTK_A11Y=none",
                    "DISPLAY=",
                    "WAYLAND_DISPLAY="};
    run({"dbus-daemon", "--config-file=" + (home_ / "system.conf").string(), "--nofork", "--nopidfile"});
    if (!waitUntil([&] { return std::filesystem::exists(systemSocket); }, kStartTimeout))
        throw std::runtime_error("the system bus for gnome-shell did not start");
    run({"pipewire"});
    if (!waitUntil([&] { return std::filesystem::exists(runtime / "pipewire-0"); }, kStartTimeout))
        throw std::runtime_error("pipewire did not open its socket (is the pipewire package installed?)");
    run({"wireplumber"});
    run({"gnome-shell", "--headless", "--wayland", "--no-x11", "--wayland-display=" + std::string(kSocketName),
         "--virtual-monitor", "1920x1080", "--virtual-monitor", "1280x720"});
    socket_ = (runtime / kSocketName).string();
    auto bus = sdbus::createSessionBusConnectionWithAddress(sessionBus_->address());
    // The socket file serves Wayland clients and the bus name serves remote input; one can appear
    // before the other, so both are awaited.
    if (!waitUntil([&] { return std::filesystem::exists(socket_) && nameOwned(*bus, "org.gnome.Mutter.RemoteDesktop"); },
                   kStartTimeout))
        throw std::runtime_error("gnome-shell did not come up (are gnome-shell and mutter installed?)");
    user_ = std::make_unique<MutterRemoteInput>(sessionBus_->address(),
                                                std::vector<std::string>{kMonitors[0].connector, kMonitors[1].connector});
    // The shell opens the Overview once it has started; a window shown in it has no focus.
    const auto overview = [&] {
        try {
            return sdbus::createProxy(*bus, "org.gnome.Shell", "/org/gnome/Shell")
                ->getProperty("OverviewActive")
                .onInterface("org.gnome.Shell")
                .get<bool>();
        } catch (const sdbus::Error&) {
            return false;
        }
    };
    // Waiting for the Overview to open comes first because overview() is also false before it
    // opens. Without this step the wait for it to close would succeed at once, and the Overview
    // could still open over the test's windows.
    if (!waitUntil(overview, kStartTimeout)) throw std::runtime_error("gnome-shell did not open its Overview");
    user_->press({kEscape});
    if (!waitUntil([&] { return !overview(); }, kStartTimeout))
        throw std::runtime_error("gnome-shell did not leave its Overview");
    // As on a desktop with a mouse, the seat has a pointer from now on.
    user_->moveTo(0, 1, 1);
    // The portal's dialogs are Wayland windows of the shell.
    environment_.back() = "WAYLAND_DISPLAY=" + socket_;
    // run() copies environment_ at each call, so the programs started from here on see the shell's
    // socket while the earlier ones keep an empty WAYLAND_DISPLAY.
    run({"/usr/libexec/xdg-desktop-portal-gnome"});
    if (!waitUntil([&] { return nameOwned(*bus, "org.freedesktop.impl.portal.desktop.gnome"); }, kStartTimeout))
        throw std::runtime_error("xdg-desktop-portal-gnome did not come up");
    // With --replace it takes the name over should another portal already hold it on this bus.
    run({"/usr/libexec/xdg-desktop-portal", "--replace"});
    if (!waitUntil([&] { return nameOwned(*bus, "org.freedesktop.portal.Desktop"); }, kStartTimeout))
        throw std::runtime_error("xdg-desktop-portal did not come up");
}

// `timeout` applies to each of the two waits, so the call can last about twice as long. A true
// result means the keys were sent, not that the portal has already answered.
bool HeadlessGnome::allowPortalDialog(double timeout, const std::vector<std::size_t>& rows) {
    if (!waitUntil([&] { return focusedWindow(kPortalDialog); }, timeout)) return false;
    // Keys typed while the dialog still settles can miss their widget: it must keep the
    // focus for a moment first.
    const auto focusedSince = std::chrono::steady_clock::now();
    // This wait ends either when the focus is lost or when it has lasted longer than kSettle, so
    // the focus is checked once more to tell the two apart. A timeout under half a second cannot
    // outlast kSettle and gives false.
    if (!waitUntil([&] { return !focusedWindow(kPortalDialog) || std::chrono::steady_clock::now() - focusedSince > kSettle; },
                   timeout) ||
        !focusedWindow(kPortalDialog))
        return false;
    // The dialog opens with the first monitor chosen and its row focused; "Allow remote
    // interaction" is two Tabs away (moving to a row chooses it alone). Back in the list,
    // a plain move chooses one row alone; Control moves and adds without choosing.
    std::vector<std::vector<std::uint32_t>> keys{{kTab}, {kTab}, {kSpace}, {kShift, kLeftTab}};
    // Home followed by `rows[i]` Downs reaches a row from wherever the focus was. For rows {0, 1}
    // this adds Home, then Control+Home, Control+Down, Control+Space: row 0 is chosen by the plain
    // move, row 1 is added to it. For {1} it adds Home, Down, and row 1 alone is chosen.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::uint32_t> held;
        if (i > 0) held.push_back(kControl);
        const auto with = [&](std::uint32_t key) {
            std::vector<std::uint32_t> pressed = held;
            pressed.push_back(key);
            return pressed;
        };
        keys.push_back(with(kHome));
        for (std::size_t down = 0; down < rows[i]; ++down) keys.push_back(with(kDown));
        if (i > 0) keys.push_back(with(kSpace));
    }
    keys.push_back({kAlt, kS});  // Share
    for (const auto& k : keys) user_->press(k);
    return true;
}

void HeadlessGnome::arrangeMonitors(std::size_t primary, const std::vector<std::size_t>& listed) {
    using Vardict = std::map<std::string, sdbus::Variant>;
    using Monitor = sdbus::Struct<std::string, std::string, Vardict>;
    using LogicalMonitor = sdbus::Struct<std::int32_t, std::int32_t, double, std::uint32_t, bool, std::vector<Monitor>>;
    constexpr std::uint32_t kTemporary = 1;  // kept until the session ends, without the shell asking to keep it
    auto bus = sdbus::createSessionBusConnectionWithAddress(sessionBus_->address());
    auto config = sdbus::createProxy(*bus, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig");
    std::uint32_t serial = 0;
    // The reply's first value is all that is read. The serial names the state the new layout is
    // based on, and mutter refuses a layout with an outdated one, so it is fetched anew for each
    // call.
    config->callMethod("GetCurrentState").onInterface("org.gnome.Mutter.DisplayConfig").storeResultsTo(serial);
    std::vector<LogicalMonitor> layout;
    // Places stay with the monitors; the list order and the primary flag are what change. With
    // primary 1 and listed {1, 0} the layout is Meta-1 at 1920 as primary, then Meta-0 at 0. Each
    // index must be 0 or 1, as it goes straight into kMonitors.
    for (const std::size_t i : listed)
        layout.push_back({kMonitors[i].x, 0, 1.0, 0u, i == primary, std::vector<Monitor>{{kMonitors[i].connector, kMonitors[i].mode, {}}}});
    config->callMethod("ApplyMonitorsConfig")
        .onInterface("org.gnome.Mutter.DisplayConfig")
        .withArguments(serial, kTemporary, layout, Vardict{});
}

// Escape goes out as soon as the dialog has the focus, without the settling time
// allowPortalDialog() keeps. True means the key was sent; the dialog may still be closing on
// return.
bool HeadlessGnome::cancelPortalDialog(double timeout) {
    if (!waitUntil([&] { return focusedWindow(kPortalDialog); }, timeout)) return false;
    user_->press({kEscape});
    return true;
}

bool HeadlessGnome::focusedWindow(const std::string& title) {
    using Properties = std::map<std::string, sdbus::Variant>;
    // The connection is made on first use and kept, since a bus name is released when the
    // connection owning it closes.
    if (!introspection_) {
        // The shell lists its windows only to the portal backends' names.
        introspection_ = sdbus::createSessionBusConnectionWithAddress(sessionBus_->address());
        introspection_->requestName("org.freedesktop.impl.portal.desktop.gtk");
    }
    std::map<std::uint64_t, Properties> windows;
    try {
        sdbus::createProxy(*introspection_, "org.gnome.Shell.Introspect", "/org/gnome/Shell/Introspect")
            ->callMethod("GetWindows")
            .onInterface("org.gnome.Shell.Introspect")
            .storeResultsTo(windows);
    } catch (const sdbus::Error&) {
        // An error reads as "no such window", so callers that poll simply try again.
        return false;
    }
    // A window lacking either property does not match; the title must be equal in full.
    return std::any_of(windows.begin(), windows.end(), [&](const auto& window) {
        const Properties& p = window.second;
        const auto named = p.find("title");
        const auto focus = p.find("has-focus");
        return named != p.end() && named->second.template get<std::string>() == title && focus != p.end() &&
               focus->second.template get<bool>();
    });
}

// The returned reference points into processes_ and may dangle after the next run(), when the
// vector grows.
std::unique_ptr<ChildProcess>& HeadlessGnome::run(std::vector<std::string> argv) {
    argv.insert(argv.begin(), environment_.begin(), environment_.end());
    // Their start-up chatter is kept out of the test's log.
    processes_.push_back(std::make_unique<ChildProcess>(argv, ChildProcess::Gather::bothStreams));
    return processes_.back();
}

// The bus connections of this process go first, then the programs from the last started to the
// first, while the session bus they use still runs. The folder goes once nothing started here uses
// it.
HeadlessGnome::~HeadlessGnome() {
    user_.reset();
    introspection_.reset();
    while (!processes_.empty()) processes_.pop_back();
    sessionBus_.reset();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(home_, ignored);
}

}  // namespace velmora::test
