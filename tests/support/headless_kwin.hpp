#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/child_process.hpp"
#include "support/private_session_bus.hpp"
#include "support/wayland_compositor.hpp"

namespace velmora::test {

struct Picture;  // support/screenshot.hpp

// A private KWin on its virtual backend with two 1440x900 outputs side by side, the second
// at scale 2 (720x450 logical at 1440, 0), on a session bus of its own. KWin offers its
// fake input to the program at `grantedExecutable`, when given, through a desktop entry in
// its own data folder. It runs from a copy of the binary (the installed one carries a file
// capability this sandbox refuses to run). Stopped in the destructor by its process id.
// Throws if it does not come up.
class HeadlessKwin final : public WaylandCompositor {
public:
    struct Options {
        std::optional<std::string> grantedExecutable;
        // Both outputs at scale 2 instead (2880x1800 pixels, 1440x900 logical each, side by
        // side), composited with OpenGL so that screenshot() works.
        bool screenshotsAtScale2 = false;
    };
    explicit HeadlessKwin(const std::optional<std::string>& grantedExecutable);
    explicit HeadlessKwin(const Options& options);
    ~HeadlessKwin() override;
    HeadlessKwin(const HeadlessKwin&) = delete;
    HeadlessKwin& operator=(const HeadlessKwin&) = delete;

    const std::string& socket() const override { return socket_; }

    // One output ("Virtual-0", "Virtual-1") in its own pixels, through KWin's ScreenShot2
    // call, which KWin grants this test's executable through a desktop entry of its own.
    // Needs screenshotsAtScale2; nothing when KWin refuses or fails.
    std::optional<Picture> screenshot(const std::string& output) const;

private:
    std::filesystem::path home_;
    std::unique_ptr<PrivateSessionBus> bus_;
    std::unique_ptr<ChildProcess> kwin_;
    std::string socket_;
};

}  // namespace velmora::test
