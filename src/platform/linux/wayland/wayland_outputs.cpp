/*
 * Follows the compositor's outputs and derives from them the display list, the origin and the
 * bounding box. Each output is bound as it is announced, and its listeners store position, size
 * and scale as they arrive. A done event, or an output's removal, makes rebuild() recompute the
 * derived values from the stored ones. outputAt() reads the stored values directly, in unshifted
 * layout coordinates.
 */
#include "platform/linux/wayland/wayland_outputs.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include <wayland-client.h>

#include "platform/linux/wayland/wayland_connection.hpp"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace velmora::linux_platform {

namespace {

// Version 3 ends each change with wl_output.done instead of xdg_output.done; both are
// taken, so any version up to it works.
constexpr std::uint32_t kXdgOutputVersion = 3;
// Version 3 brings the release request that ~Output prefers. Name and description events start at
// 4, so their handlers below only fill their slots.
constexpr std::uint32_t kOutputVersion = 3;

}  // namespace

// The listeners hold this object's address as their data, so it lives on the heap and must not
// move. Position and size stay empty until the compositor sends them.
struct WaylandOutputs::Output {
    WaylandOutputs* owner = nullptr;
    std::uint32_t name = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::optional<Point> position;  // logical, of the layout
    std::optional<Size> size;       // logical
    int scale = 1;

    ~Output() {
        if (xdgOutput) zxdg_output_v1_destroy(xdgOutput);
        if (output) {
            // An older output has no release request, so just the client's side of it is
            // destroyed.
            if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
                wl_output_release(output);
            } else {
                wl_output_destroy(output);
            }
        }
    }
};

namespace {

// libwayland aborts when an event arrives for a null listener entry, so even unused events need a
// function.
void ignoreGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t, const char*, const char*, std::int32_t) {}
void ignoreMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}

}  // namespace

WaylandOutputs::WaylandOutputs(WaylandConnection& connection) : connection_(connection) {
    // Bound before any output is added, because watch() needs the manager to ask for the logical
    // rectangle.
    manager_ = static_cast<zxdg_output_manager_v1*>(
        connection_.bind(zxdg_output_manager_v1_interface, kXdgOutputVersion));
    for (const auto& global : connection_.globals())
        if (global.interface == wl_output_interface.name) addOutput(global.name, global.version);
    // The connection holds one handler of each kind, so a second WaylandOutputs on it would
    // replace these. They capture `this`: no events may be read on the connection once this object
    // is gone.
    connection_.onGlobalAdded([this](const WaylandConnection::Global& global) {
        if (global.interface == wl_output_interface.name) addOutput(global.name, global.version);
    });
    connection_.onGlobalRemoved([this](std::uint32_t name) {
        const auto before = outputs_.size();
        std::erase_if(outputs_, [name](const auto& o) { return o->name == name; });
        // Global names of other interfaces come here too; they match no output and change nothing.
        if (outputs_.size() != before) rebuild();
    });
}

WaylandOutputs::~WaylandOutputs() {
    // Left to member destruction, the outputs would go only after the manager.
    outputs_.clear();
    if (manager_) zxdg_output_manager_v1_destroy(manager_);
}

void WaylandOutputs::addOutput(std::uint32_t name, std::uint32_t version) {
    auto output = std::make_unique<Output>();
    output->owner = this;
    output->name = name;
    // Bound by its own global name, since outputs share one interface name and a lookup by
    // interface would give the first each time.
    output->output = static_cast<wl_output*>(
        connection_.bind({name, wl_output_interface.name, version}, wl_output_interface, kOutputVersion));
    watch(*output);
    outputs_.push_back(std::move(output));
}

void WaylandOutputs::watch(Output& output) {
    static const wl_output_listener outputListener = {
        ignoreGeometry, ignoreMode,
        [](void* data, wl_output*) { static_cast<Output*>(data)->owner->rebuild(); },
        [](void* data, wl_output*, std::int32_t scale) { static_cast<Output*>(data)->scale = std::max(1, scale); },
#ifdef WL_OUTPUT_NAME_SINCE_VERSION
        [](void*, wl_output*, const char*) {}, [](void*, wl_output*, const char*) {},
#endif
    };
    wl_output_add_listener(output.output, &outputListener, &output);
    // Without the manager, position and size never arrive, and rebuild() leaves the output out.
    if (!manager_) return;
    static const zxdg_output_v1_listener xdgListener = {
        [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
            static_cast<Output*>(data)->position = Point{double(x), double(y)};
        },
        [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
            static_cast<Output*>(data)->size = Size{double(width), double(height)};
        },
        [](void* data, zxdg_output_v1*) { static_cast<Output*>(data)->owner->rebuild(); },
        [](void*, zxdg_output_v1*, const char*) {},
        [](void*, zxdg_output_v1*, const char*) {},
    };
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(manager_, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &xdgListener, &output);
}

void WaylandOutputs::rebuild() {
    std::vector<Rect> layout;
    for (const auto& o : outputs_)
        if (o->position && o->size && o->size->width > 0 && o->size->height > 0)
            layout.push_back({o->position->x, o->position->y, o->size->width, o->size->height});
    // Outputs being set up are not shown yet; the last complete list stays until then.
    if (layout.empty() && !outputs_.empty()) return;
    // This ends the spans displays() has handed out; callers must fetch a new one after events are
    // read.
    displays_.clear();
    if (layout.empty()) {
        boundingBox_ = {};
        return;
    }
    // The first output with a usable rectangle leads. If the main display is removed, the next one
    // takes its place and the whole global space shifts.
    origin_ = {layout.front().x, layout.front().y};
    double left = layout.front().minX(), top = layout.front().minY();
    double right = layout.front().maxX(), bottom = layout.front().maxY();
    // With A at (1920, 0) announced first and B at (0, 0), both 1920x1080, the displays start at
    // (0, 0) and (-1920, 0). The box stays in layout coordinates: (0, 0), 3840x1080.
    for (const Rect& r : layout) {
        displays_.push_back({r.x - origin_.x, r.y - origin_.y, r.width, r.height});
        left = std::min(left, r.minX());
        top = std::min(top, r.minY());
        right = std::max(right, r.maxX());
        bottom = std::max(bottom, r.maxY());
    }
    boundingBox_ = {left, top, right - left, bottom - top};
}

std::optional<WaylandOutputs::Placed> WaylandOutputs::outputAt(Point p) const {
    for (const auto& o : outputs_) {
        if (!o->position || !o->size) continue;
        const Rect r{o->position->x, o->position->y, o->size->width, o->size->height};
        // Right and bottom edges are excluded, so at x 1920 between two side-by-side outputs the
        // right one is found. Where outputs overlap, the first announced wins; a point in a gap
        // finds none.
        if (p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY()) return Placed{o->output, r, o->scale};
    }
    return std::nullopt;
}

}  // namespace velmora::linux_platform
