/*
 * Writes a config holding the first output, starts sway on it in a temporary runtime folder and
 * polls that folder for the two sockets sway opens. One is the Wayland socket handed to clients;
 * message() uses the other to control sway through swaymsg. The constructor needs message() itself
 * to add the remaining outputs, so they can be set up only after both sockets exist.
 */
#include "support/headless_sway.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "support/private_bus.hpp"  // waitUntil

namespace velmora::test {

namespace {

constexpr double kStartTimeout = 10;  // s
constexpr uid_t kNobody = 65534;

// Sway counts its headless outputs from 1, so index 0 is HEADLESS-1.
std::string outputName(std::size_t index) { return "HEADLESS-" + std::to_string(index + 1); }

// Gives, for example, "mode 1280x720 position 1920 0", which fits both a config line and a swaymsg
// command after "output NAME".
std::string placement(const OutputLayout& o) {
    return "mode " + std::to_string(o.width) + "x" + std::to_string(o.height) + " position " +
           std::to_string(o.x) + " " + std::to_string(o.y);
}

// The first file in `folder` whose name starts with `prefix` and has no dot after it.
std::string socketIn(const std::filesystem::path& folder, const std::string& prefix, bool dotted) {
    // With an error_code, a folder that cannot be opened yields no entries instead of throwing,
    // and the result is empty.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The ban on dots applies when `dotted` is false. The control socket has a dot in its very
        // prefix, so it is looked up with `dotted` true.
        if (name.starts_with(prefix) && entry.is_socket() && (dotted || name.find('.') == std::string::npos))
            return entry.path().string();
    }
    return {};
}

}  // namespace

HeadlessSway::HeadlessSway(const std::vector<OutputLayout>& outputs) {
    if (outputs.empty()) throw std::invalid_argument("sway needs an output");
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-sway-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    runtime_ = pattern;
    const auto config = runtime_ / "config";
    std::ofstream(config) << "xwayland disable\n"
                          << "output " << outputName(0) << " " << placement(outputs[0]) << "\n";
    // The config stays owned by the user who wrote it, so when sway runs as nobody it needs the
    // read permission for others.
    std::filesystem::permissions(config, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                             std::filesystem::perms::others_read);

    std::vector<std::string> argv{"env", "XDG_RUNTIME_DIR=" + runtime_.string(), "WLR_BACKENDS=headless",
                                  "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "WAYLAND_DISPLAY=",
                                  "DISPLAY="};
    if (geteuid() == 0) {
        // Sway creates its sockets in this folder, so nobody must own it before sway starts.
        if (chown(runtime_.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown failed");
        for (const char* a : {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}) argv.emplace_back(a);
    }
    for (const char* a : {"sway", "-c"}) argv.emplace_back(a);
    argv.push_back(config.string());
    sway_ = std::make_unique<ChildProcess>(argv);

    if (!waitUntil([&] {
            socket_ = socketIn(runtime_, "wayland-", false);
            ipcSocket_ = socketIn(runtime_, "sway-ipc.", true);
            return !socket_.empty() && !ipcSocket_.empty();
        }, kStartTimeout))
        throw std::runtime_error("sway did not open its sockets (is the sway package installed?)");
    for (std::size_t i = 1; i < outputs.size(); ++i) {
        // Sway numbers a created output next in line, so creating them one by one keeps index i at
        // HEADLESS-(i+1): the first pass makes and places HEADLESS-2. The || places an output only
        // once its creation succeeded.
        if (!message({"create_output"}) || !message({"output " + outputName(i) + " " + placement(outputs[i])}))
            throw std::runtime_error("sway did not set up output " + outputName(i));
    }
}

HeadlessSway::~HeadlessSway() {
    // Sway must be gone before its folder is removed, as its sockets live there.
    sway_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
}

bool HeadlessSway::message(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"env", "SWAYSOCK=" + ipcSocket_, "swaymsg"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess swaymsg(argv);
    // A timeout gives an empty status, which does not equal 0 and so counts as failure.
    return swaymsg.waitForExit(kStartTimeout) == 0;
}

}  // namespace velmora::test
