/*
 * Runs a copied KWin in a temporary folder that serves as its runtime, data, config and cache
 * home. The desktop entries that grant access are written before KWin starts, and the constructor
 * returns once the Wayland socket exists and the scales are set. Scale 2 on both outputs comes
 * from the command line; scale 2 on the second alone needs a kscreen-doctor run against the live
 * compositor. Screenshots go over the private session bus, so they work while this object lives.
 */
#include "support/headless_kwin.hpp"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "support/private_bus.hpp"  // waitUntil
#include "support/screenshot.hpp"

namespace velmora::test {

namespace {

constexpr double kStartTimeout = 20;  // s: KWin takes up to a second, more under load
constexpr char kSocketName[] = "velmora-kwin";

}  // namespace

HeadlessKwin::HeadlessKwin(const std::optional<std::string>& grantedExecutable)
    : HeadlessKwin(Options{grantedExecutable, false}) {}

HeadlessKwin::HeadlessKwin(const Options& options) {
    const auto& grantedExecutable = options.grantedExecutable;
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-kwin-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    home_ = pattern;
    const auto runtime = home_ / "runtime";
    const auto data = home_ / "data";
    for (const auto& folder : {runtime, data / "applications", home_ / "config", home_ / "cache", home_ / "bin"})
        std::filesystem::create_directories(folder);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // The copy must keep the name: KWin loads its own Qt platform plugin by it.
    const auto binary = home_ / "bin" / "kwin_wayland";
    std::filesystem::copy_file("/usr/bin/kwin_wayland", binary);
    if (grantedExecutable)
        std::ofstream(data / "applications" / "velmora-under-test.desktop")
            << "[Desktop Entry]\nType=Application\nName=Velmora under test\nExec=" << *grantedExecutable
            << "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
    // KWin asks which executable the caller of ScreenShot2 runs, through /proc.
    if (options.screenshotsAtScale2)
        std::ofstream(data / "applications" / "velmora-screenshots.desktop")
            << "[Desktop Entry]\nType=Application\nName=Velmora screenshots\nExec="
            << std::filesystem::read_symlink("/proc/self/exe").string()
            << "\nX-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n";

    bus_ = std::make_unique<PrivateSessionBus>();
    // Used for KWin and again for kscreen-doctor. The last three entries must keep their order,
    // because the second use replaces two of them by their distance from the end.
    const std::vector<std::string> environment{
        "env", "XDG_RUNTIME_DIR=" + runtime.string(), "XDG_DATA_HOME=" + data.string(),
        "XDG_CONFIG_HOME=" + (home_ / "config").string(), "XDG_CACHE_HOME=" + (home_ / "cache").string(),
        "WAYLAND_DISPLAY=", "DISPLAY=", "QT_QPA_PLATFORM="};
    std::vector<std::string> argv = environment;
    // This has to come before the binary: "env" takes the first word without an equals sign as the
    // program, and what follows as its arguments.
    if (options.screenshotsAtScale2) argv.emplace_back("KWIN_COMPOSE=O2");
    argv.push_back(binary.string());
    for (const char* a : {"--virtual", "--width", "1440", "--height", "900", "--output-count", "2", "--socket",
                          kSocketName, "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"})
        argv.emplace_back(a);
    if (options.screenshotsAtScale2) {
        argv.emplace_back("--scale");
        argv.emplace_back("2");
    }
    // Its start-up chatter is kept out of the test's log.
    kwin_ = std::make_unique<ChildProcess>(argv, ChildProcess::Gather::bothStreams);
    socket_ = (runtime / kSocketName).string();
    if (!waitUntil([&] { return std::filesystem::exists(socket_); }, kStartTimeout))
        throw std::runtime_error("KWin did not open its socket (is the kwin-wayland package installed?)");
    // --scale has already set both outputs, so the step below is not needed.
    if (options.screenshotsAtScale2) return;

    // The second output at scale 2, as kscreen-doctor sets it through KWin's output management.
    std::vector<std::string> scale = environment;
    // Of the eight entries, index 8 - 3 = 5 is WAYLAND_DISPLAY and the last is QT_QPA_PLATFORM.
    // Both are replaced before the command is appended, which would shift these positions.
    scale[scale.size() - 3] = "WAYLAND_DISPLAY=" + socket_;
    scale.back() = "QT_QPA_PLATFORM=wayland";
    scale.emplace_back("kscreen-doctor");
    scale.emplace_back("output.Virtual-1.scale.2");
    ChildProcess doctor(scale, ChildProcess::Gather::bothStreams);
    // An empty result, meaning a timeout, also differs from 0, so a hanging kscreen-doctor is
    // reported like a failing one.
    if (doctor.waitForExit(kStartTimeout) != 0)
        throw std::runtime_error("kscreen-doctor could not scale KWin's second output (libkf5screen-bin, qtwayland5)");
}

std::optional<Picture> HeadlessKwin::screenshot(const std::string& output) const {
    return kwinScreenshot(bus_->address(), output);
}

// KWin is ended while its bus still runs, and the folder is removed after both are gone.
HeadlessKwin::~HeadlessKwin() {
    kwin_.reset();
    bus_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

}  // namespace velmora::test
