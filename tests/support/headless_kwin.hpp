#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/child_process.hpp"
#include "support/private_session_bus.hpp"
#include "support/wayland_compositor.hpp"

namespace velmora::test {

// A private KWin on its virtual backend with two 1440x900 outputs side by side, the second
// at scale 2 (720x450 logical at 1440, 0), on a session bus of its own. KWin offers its
// fake input to the program at `grantedExecutable`, when given, through a desktop entry in
// its own data folder. It runs from a copy of the binary (the installed one carries a file
// capability this sandbox refuses to run). Stopped in the destructor by its process id.
// Throws if it does not come up.
class HeadlessKwin final : public WaylandCompositor {
public:
    explicit HeadlessKwin(const std::optional<std::string>& grantedExecutable);
    ~HeadlessKwin() override;
    HeadlessKwin(const HeadlessKwin&) = delete;
    HeadlessKwin& operator=(const HeadlessKwin&) = delete;

    const std::string& socket() const override { return socket_; }

private:
    std::filesystem::path home_;
    std::unique_ptr<PrivateSessionBus> bus_;
    std::unique_ptr<ChildProcess> kwin_;
    std::string socket_;
};

}  // namespace velmora::test
