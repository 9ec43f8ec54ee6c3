#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/wayland_compositor.hpp"

namespace velmora::test {

// A private sway on the headless wlroots backend (software rendering, no input devices),
// with these outputs: the first is the one sway starts with, the rest are created. As
// root, sway runs as nobody (it refuses root) in a runtime folder of its own; clients
// connect by the socket's full path. Stopped in the destructor by its process id.
// Throws if it does not come up.
class HeadlessSway final : public WaylandCompositor {
public:
    explicit HeadlessSway(const std::vector<OutputLayout>& outputs);
    ~HeadlessSway() override;
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;

    const std::string& socket() const override { return socket_; }
    // Runs swaymsg with these arguments; whether it succeeded. Outputs are HEADLESS-1, -2...
    bool message(const std::vector<std::string>& arguments);

private:
    std::filesystem::path runtime_;
    std::unique_ptr<ChildProcess> sway_;
    std::string socket_;
    std::string ipcSocket_;
};

}  // namespace velmora::test
