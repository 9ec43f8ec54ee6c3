#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/geometry.hpp"

struct wl_output;
struct zxdg_output_v1;
struct zxdg_output_manager_v1;

namespace velmora::linux_platform {

class WaylandConnection;

// The compositor's outputs as logical rectangles of its layout (xdg-output), followed as
// they come, change and go. The global display space puts the main display, the first
// output announced, first and its top left at (0, 0). Changes are taken as the
// connection's events are read; the display list is rebuilt only then. Runs on the
// connection's thread.
class WaylandOutputs {
public:
    // Binds what it needs on the connection; the outputs are known after its next roundtrip.
    explicit WaylandOutputs(WaylandConnection& connection);
    ~WaylandOutputs();
    WaylandOutputs(const WaylandOutputs&) = delete;
    WaylandOutputs& operator=(const WaylandOutputs&) = delete;

    // Whether the compositor offers xdg-output: without it nothing is known.
    bool available() const { return manager_ != nullptr; }
    // In the global space, main display first; empty while no output is known.
    std::span<const Rect> displays() const { return displays_; }
    // The main display, or an empty rectangle while no output is known.
    Rect mainDisplay() const { return displays_.empty() ? Rect{} : displays_.front(); }
    // The layout position of the global space's origin.
    Point origin() const { return origin_; }
    // The smallest layout rectangle that holds every output.
    Rect boundingBox() const { return boundingBox_; }

    // One output where it lies in the layout (logical, not shifted), with its scale.
    struct Placed {
        wl_output* output = nullptr;
        Rect layout;
        int scale = 1;
    };
    // The output whose layout rectangle holds the point, if one does.
    std::optional<Placed> outputAt(Point layoutPoint) const;

private:
    struct Output;

    void addOutput(std::uint32_t name, std::uint32_t version);
    void watch(Output& output);
    void rebuild();

    WaylandConnection& connection_;
    zxdg_output_manager_v1* manager_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;  // in the order announced
    std::vector<Rect> displays_;
    Point origin_;
    Rect boundingBox_;
};

}  // namespace velmora::linux_platform
