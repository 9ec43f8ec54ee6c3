/*
 * Shows the panel on a layer-shell surface over a Wayland connection of its own, painting into
 * shared-memory buffers. The static open connects, binds the globals and has Qt's loop dispatch
 * the socket; the member open then creates the surface and commits it without a buffer, and the
 * first configure asks for the first frame. From there drawFrame renders through PanelFrames,
 * copies outdated pixels into a free buffer and commits it. The listeners share one State object
 * as their data: pointer events update the reported location and turn a press and release into a
 * click.
 */
#include "platform/linux/panel/wayland_panel_window.hpp"

#include <linux/input-event-codes.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>
#include <QSocketNotifier>
#include <wayland-client.h>
#include <wayland-cursor.h>

#include "platform/linux/panel/panel_frames.hpp"
#include "platform/linux/qt/qt_screens.hpp"
#include "platform/linux/wayland/wayland_connection.hpp"
#include "platform/linux/wayland/wayland_outputs.hpp"
#include "platform/linux/base/reported_mouse_location.hpp"
#include "platform/linux/panel/wayland_shm_buffer.hpp"
#include "platform/linux/x11/x11_window_shape.hpp"
#include "platform/stderr_log.hpp"

// The generated header names a parameter `namespace`, a C++ keyword.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace velmora::linux_platform {

namespace {

constexpr std::uint32_t kCompositorVersion = 4;  // damage_buffer
constexpr std::uint32_t kLayerShellVersion = 1;
// Version 5 is where the pointer gains its frame, axis_source, axis_stop and axis_discrete events,
// so the pointer listener has to handle them.
constexpr std::uint32_t kSeatVersion = 5;
constexpr int kCursorSize = 24;  // pixels, where XCURSOR_SIZE does not say
constexpr char kLayerShell[] = "zwlr_layer_shell_v1";

// atoi gives 0 for text that is no number, so "48" yields 48, while "abc", "-5" or an unset
// variable yields the default.
int cursorSize() {
    const char* size = std::getenv("XCURSOR_SIZE");
    const int asked = size ? std::atoi(size) : 0;
    return asked > 0 ? asked : kCursorSize;
}

}  // namespace

// Listeners and lambdas hold this object's raw address, so it must stay in place for as long as
// they can run; only the unique_ptr that owns it is moved.
struct WaylandPanelWindow::State {
    ReportedMouseLocation& pointer;
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<WaylandOutputs> outputs;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* seatPointer = nullptr;
    wl_cursor_theme* cursorTheme = nullptr;
    wl_surface* cursorSurface = nullptr;
    std::unique_ptr<QSocketNotifier> readable;

    // Both are null before the member open and again after closed().
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    // True from the first configure until closed(). A layer surface may not have a buffer attached
    // before its first configure is acknowledged, so drawing waits for this.
    bool configured = false;
    std::optional<WaylandOutputs::Placed> output;
    int scale = 1;
    // Two, so that one can be painted while the compositor still reads the other. The second is
    // made only when the first is busy.
    std::array<std::unique_ptr<ShmBuffer>, 2> buffers;

    PanelContent* content = nullptr;
    Rect frame;
    PanelFrames paced{[this] { drawFrame(); }};
    Rect hoverZone;               // points, of the view
    // Empty until first set, which differs from a set but empty list: the first call thus sends a
    // region even when nothing is wanted, replacing the Wayland default of taking input
    // everywhere.
    std::optional<std::vector<QRect>> inputRegion;  // points, as last set
    bool ignores = false;
    bool waitingForBuffer = false;
    bool pressed = false;
    PanelPoint local;  // the pointer on the surface
    long frames = 0;

    explicit State(ReportedMouseLocation& p) : pointer(p) {}

    // The order matters: the notifier goes first so that nothing more is dispatched, the layer
    // role goes before its surface, and the connection goes last because the other objects are
    // proxies on it. The null checks let this also clean up after a static open that gave up
    // halfway.
    ~State() {
        readable.reset();
        for (auto& b : buffers) b.reset();
        if (layer) zwlr_layer_surface_v1_destroy(layer);
        if (surface) wl_surface_destroy(surface);
        if (cursorSurface) wl_surface_destroy(cursorSurface);
        if (cursorTheme) wl_cursor_theme_destroy(cursorTheme);
        if (seatPointer) wl_pointer_destroy(seatPointer);
        if (seat) wl_seat_destroy(seat);
        if (layerShell) zwlr_layer_shell_v1_destroy(layerShell);
        if (shm) wl_shm_destroy(shm);
        if (compositor) wl_compositor_destroy(compositor);
        outputs.reset();
        connection.reset();
    }

    Size viewSize() const { return {frame.width, frame.height}; }
    // Points times the buffer scale: a frame 340 points wide at scale 2 needs 680 pixels.
    QSize pixels() const {
        return {static_cast<int>(std::lround(frame.width * scale)), static_cast<int>(std::lround(frame.height * scale))};
    }

    void flush() { connection->flush(); }

    void setNeedsDisplay() { paced.setNeedsDisplay(); }

    // A buffer free to paint, made at the surface's pixel size when missing.
    ShmBuffer* freeBuffer() {
        // A buffer of the wrong size is replaced before its busy state is looked at. The result is
        // null when both buffers are busy or when one could not be created.
        for (auto& b : buffers) {
            if (b && b->image().size() != pixels()) b.reset();
            if (!b) {
                std::string error;
                b = ShmBuffer::create(shm, pixels(), error);
                if (!b) {
                    stderr_log::say(error);
                    return nullptr;
                }
                b->onRelease([this] {
                    // The flag is cleared as it is read, so a release asks for a frame only if one
                    // was put off, and only once.
                    if (std::exchange(waitingForBuffer, false)) setNeedsDisplay();
                });
            }
            if (!b->busy()) return b.get();
        }
        return nullptr;
    }

    // The output's scale may have changed since the last frame: buffers follow it.
    void followScale() {
        if (!output) return;
        // Looked up by the centre of the output's remembered layout rectangle, so an output no
        // longer found there leaves the scale as it is.
        const auto now = outputs->outputAt(output->layout.centre());
        if (!now || now->scale == scale) return;
        scale = now->scale;
        wl_surface_set_buffer_scale(surface, scale);
        // The frame shown was drawn at the old scale; dropping it makes render() report the whole
        // new frame as changed.
        paced.redrawWhole();
    }

    void drawFrame() {
        if (!content || !configured || connection->lost()) return;
        followScale();
        ShmBuffer* target = freeBuffer();
        // A buffer is secured before rendering because render() makes its result the frame shown.
        // Rendered without a buffer, those changes would never reach the screen, as the next
        // comparison would no longer find them.
        if (!target) {
            waitingForBuffer = true;
            return;
        }
        const QRect changed = paced.render(*content, viewSize(), pixels(), scale);
        // The pixels on screen are still right, so no buffer is attached; only a changed input
        // region needs a commit.
        if (changed.isEmpty()) {
            if (applyInputRegion()) commit();
            return;
        }
        // The target may have missed frames painted into the other buffer, and `stale` collects
        // those areas. If A holds frame 1 and B got frame 2, A needs the changes of both 2 and 3
        // when it takes frame 3. The damage sent below is only `changed`, since the compositor
        // already shows frame 2.
        for (const QRect& r : target->stale.united(changed)) copyPixels(paced.shown(), target->image(), r);
        target->stale = QRegion();
        for (auto& b : buffers)
            if (b && b.get() != target) b->stale += changed;
        wl_surface_attach(surface, target->buffer(), 0, 0);
        wl_surface_damage_buffer(surface, changed.x(), changed.y(), changed.width(), changed.height());
        target->markBusy();
        applyInputRegion();
        commit();
        ++frames;
    }

    static void copyPixels(const QImage& from, QImage& to, const QRect& r) {
        const auto bytes = static_cast<std::size_t>(r.width()) * 4;
        // QRect::bottom() is the last row inside the rectangle, hence <=. Rows are addressed
        // through scanLine because the two images may differ in stride.
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(to.scanLine(y) + std::size_t(r.x()) * 4, from.constScanLine(y) + std::size_t(r.x()) * 4, bytes);
    }

    // Sets the input region the rule asks for now; whether it changed (and needs a commit).
    bool applyInputRegion() {
        if (!surface) return false;
        std::vector<QRect> wanted;
        const QRect view(0, 0, static_cast<int>(frame.width), static_cast<int>(frame.height));
        // While the mouse is ignored, only the hover zone takes input, so the pointer is still
        // reported there, and button() discards the clicks. Everywhere else events pass to
        // whatever lies below.
        if (ignores) {
            const QRect zone =
                QRectF(hoverZone.x, hoverZone.y, hoverZone.width, hoverZone.height).toAlignedRect().intersected(view);
            if (!zone.isEmpty()) wanted.push_back(zone);
        } else {
            // Bands are in buffer pixels and regions in points. Rounding goes outwards: at scale 2
            // a band from x 3 to 8 covers 1.5 to 4 and becomes 1 to 4, so no drawn edge is lost.
            for (const ShapeRect& r : paced.body())
                wanted.push_back(QRectF(QRectF(r.x, r.y, r.width, r.height).topLeft() / scale,
                                        QSizeF(r.width, r.height) / scale)
                                     .toAlignedRect());
        }
        if (inputRegion == wanted) return false;
        wl_region* region = wl_compositor_create_region(compositor);
        for (const QRect& r : wanted) wl_region_add(region, r.x(), r.y(), r.width(), r.height());
        wl_surface_set_input_region(surface, region);
        // The compositor copies the region when it is set, so ours can go at once. The new region
        // takes effect only with the next commit, which is left to the caller.
        wl_region_destroy(region);
        inputRegion = std::move(wanted);
        return true;
    }

    void commit() {
        wl_surface_commit(surface);
        flush();
    }

    // Where a point of the surface lies in the window system: the output's place in the
    // layout (which Qt's desktop shares) and the surface centred on its top edge.
    WindowSystemPoint windowSystemAt(PanelPoint onSurface) const {
        // On an output at x 1920 that is 1920 wide, a 400 point frame starts at 1920 + 760 = 2680,
        // so a pointer at 10 on the surface is at 2690 on the desktop.
        const QPointF topLeft = output ? QPointF(output->layout.x + (output->layout.width - frame.width) / 2,
                                                 output->layout.y)
                                       : desktopRect(frame).topLeft();
        return windowSystemPoint(topLeft + QPointF(onSurface.x, onSurface.y));
    }

    // Wayland leaves the cursor image undefined when the pointer enters a surface, so it is set on
    // each enter, with that event's serial. Without a theme or a fitting cursor this is left
    // undone.
    void showCursor(std::uint32_t serial) {
        if (!cursorTheme) return;
        wl_cursor* cursor = wl_cursor_theme_get_cursor(cursorTheme, "default");
        if (!cursor) cursor = wl_cursor_theme_get_cursor(cursorTheme, "left_ptr");
        if (!cursor || cursor->image_count == 0) return;
        // Only the first image is used, so an animated cursor stands still. Its buffer belongs to
        // the theme and must not be destroyed here.
        wl_cursor_image* image = cursor->images[0];
        wl_surface_attach(cursorSurface, wl_cursor_image_get_buffer(image), 0, 0);
        wl_surface_damage(cursorSurface, 0, 0, static_cast<std::int32_t>(image->width),
                          static_cast<std::int32_t>(image->height));
        wl_surface_commit(cursorSurface);
        wl_pointer_set_cursor(seatPointer, serial, cursorSurface, static_cast<std::int32_t>(image->hotspot_x),
                              static_cast<std::int32_t>(image->hotspot_y));
    }

    void pointerAt(wl_fixed_t sx, wl_fixed_t sy) {
        local = {wl_fixed_to_double(sx), wl_fixed_to_double(sy)};
        pointer.movedTo(windowSystemAt(local));
    }

    void button(std::uint32_t code, bool down) {
        if (code != BTN_LEFT || !content) return;
        if (down) {
            // A press made while the mouse is ignored does not count, even if the panel takes
            // clicks by the time of the release.
            pressed = !ignores;
        } else if (std::exchange(pressed, false) && !ignores) {
            content->click(local, viewSize());
        }
    }

    void closed() {
        // The compositor took the surface away (its output went): the panel stays hidden.
        stderr_log::say("the compositor closed the panel's overlay surface");
        // This stops drawing and region updates, which would otherwise use the destroyed surface.
        // The pointers are nulled below so that the destructor does not destroy them again.
        configured = false;
        zwlr_layer_surface_v1_destroy(layer);
        layer = nullptr;
        wl_surface_destroy(surface);
        surface = nullptr;
        pointer.left();
    }
};

namespace {

using State = WaylandPanelWindow::State;

// libwayland aborts when an event arrives for which the listener has no function, so even the
// events that are not used need an empty handler.
const wl_pointer_listener kPointerListener = {
    .enter =
        [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t sx, wl_fixed_t sy) {
            auto* s = static_cast<State*>(data);
            // The surface can be null when it was destroyed while the event was under way. The
            // explicit check is needed because s->surface is null too after closed().
            if (surface == nullptr || surface != s->surface) return;
            s->showCursor(serial);
            s->pointerAt(sx, sy);
            s->flush();
        },
    .leave =
        [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
            auto* s = static_cast<State*>(data);
            // A press followed by leaving the surface is dropped, so a later release is no click.
            s->pressed = false;
            s->pointer.left();
        },
    .motion = [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t sx,
                 wl_fixed_t sy) { static_cast<State*>(data)->pointerAt(sx, sy); },
    .button =
        [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t code, std::uint32_t state) {
            static_cast<State*>(data)->button(code, state == WL_POINTER_BUTTON_STATE_PRESSED);
        },
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
#ifdef WL_POINTER_AXIS_VALUE120_SINCE_VERSION
    .axis_value120 = nullptr,  // from version 8; the seat is bound at 5
#endif
};

const wl_seat_listener kSeatListener = {
    .capabilities =
        [](void* data, wl_seat* seat, std::uint32_t capabilities) {
            auto* s = static_cast<State*>(data);
            const bool has = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
            // Capabilities are announced again whenever devices come or go, so the pointer is made
            // only once and given up when the last one is gone.
            if (has && !s->seatPointer) {
                s->seatPointer = wl_seat_get_pointer(seat);
                wl_pointer_add_listener(s->seatPointer, &kPointerListener, s);
            } else if (!has && s->seatPointer) {
                wl_pointer_release(s->seatPointer);
                s->seatPointer = nullptr;
                s->pointer.left();
            }
        },
    .name = [](void*, wl_seat*, const char*) {},
};

const zwlr_layer_surface_v1_listener kLayerListener = {
    .configure =
        [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t, std::uint32_t) {
            auto* s = static_cast<State*>(data);
            // Each configure has to be acknowledged, and the first one before a buffer is
            // committed.
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            // The size is ours to choose and stays; only the first configure matters.
            if (!std::exchange(s->configured, true)) s->setNeedsDisplay();
        },
    .closed = [](void* data, zwlr_layer_surface_v1*) { static_cast<State*>(data)->closed(); },
};

}  // namespace

WaylandPanelWindow::OpenResult WaylandPanelWindow::open(ReportedMouseLocation& pointer) {
    auto opened = WaylandConnection::open({}, "the panel");
    if (!opened.connection) return {nullptr, opened.error};
    WaylandConnection& connection = *opened.connection;
    // Neither a window nor an error text: a caller can tell a compositor without this protocol
    // from a real failure.
    if (!connection.offers(kLayerShell)) return {nullptr, {}};
    auto state = std::make_unique<State>(pointer);
    // The reference `connection` stays valid, since only ownership of the object moves.
    state->connection = std::move(opened.connection);
    state->compositor = static_cast<wl_compositor*>(connection.bind(wl_compositor_interface, kCompositorVersion));
    state->shm = static_cast<wl_shm*>(connection.bind(wl_shm_interface, 1));
    state->layerShell =
        static_cast<zwlr_layer_shell_v1*>(connection.bind(zwlr_layer_shell_v1_interface, kLayerShellVersion));
    if (!state->compositor || wl_compositor_get_version(state->compositor) < kCompositorVersion || !state->shm)
        return {nullptr, "the compositor lacks wl_compositor 4 or wl_shm for the panel"};
    // A missing seat is no failure: the panel is still shown but gets no pointer events.
    state->seat = static_cast<wl_seat*>(connection.bind(wl_seat_interface, kSeatVersion));
    if (state->seat) wl_seat_add_listener(state->seat, &kSeatListener, state.get());
    state->outputs = std::make_unique<WaylandOutputs>(connection);
    // Outputs first, then their places in the layout.
    if (!connection.roundtrip() || !connection.roundtrip())
        return {nullptr, "the Wayland compositor closed the panel's connection"};
    state->cursorTheme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), cursorSize(), state->shm);
    state->cursorSurface = wl_compositor_create_surface(state->compositor);
    State* s = state.get();
    state->readable = std::make_unique<QSocketNotifier>(wl_display_get_fd(connection.display()), QSocketNotifier::Read);
    // The raw pointer holds because State owns the notifier and destroys it first.
    QObject::connect(state->readable.get(), &QSocketNotifier::activated, [s] {
        if (!s->connection->dispatch()) {
            // A closed socket stays readable, so the notifier would otherwise fire without end.
            s->readable->setEnabled(false);
            s->pointer.left();
            return;
        }
        // Sends what the handlers have just requested, such as the acknowledgement of a configure.
        s->flush();
    });
    return {std::unique_ptr<WaylandPanelWindow>(new WaylandPanelWindow(std::move(state))), {}};
}

WaylandPanelWindow::WaylandPanelWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}

WaylandPanelWindow::~WaylandPanelWindow() = default;

void WaylandPanelWindow::open(Rect frame, PanelContent& content) {
    State& s = *state_;
    s.content = &content;
    s.frame = frame;
    const QRectF desktop = desktopRect(frame);
    // The output is found by the middle of the frame's top edge. If none is there, the null output
    // below leaves the choice to the compositor and the scale starts at 1.
    s.output = s.outputs->outputAt({desktop.center().x(), desktop.top()});
    s.scale = s.output ? s.output->scale : 1;
    s.surface = wl_compositor_create_surface(s.compositor);
    s.layer = zwlr_layer_shell_v1_get_layer_surface(s.layerShell, s.surface, s.output ? s.output->output : nullptr,
                                                    ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "velmora-panel");
    zwlr_layer_surface_v1_add_listener(s.layer, &kLayerListener, &s);
    zwlr_layer_surface_v1_set_size(s.layer, static_cast<std::uint32_t>(std::lround(frame.width)),
                                   static_cast<std::uint32_t>(std::lround(frame.height)));
    // Anchored to the top edge alone, the surface is centred across the output, which
    // windowSystemAt() relies on.
    zwlr_layer_surface_v1_set_anchor(s.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP);
    // On the very top edge, over any bar, as the hover zone is; reserving nothing.
    zwlr_layer_surface_v1_set_exclusive_zone(s.layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(s.layer, 0);
    wl_surface_set_buffer_scale(s.surface, s.scale);
    // No frame has been drawn for a newly made window, so unless the mouse is ignored this sets an
    // empty region and the panel takes no clicks before it can be seen.
    s.applyInputRegion();
    // This commit carries no buffer on purpose: it asks the compositor for the first configure.
    s.commit();
}

void WaylandPanelWindow::setIgnoresMouseEvents(bool ignores) {
    State& s = *state_;
    s.ignores = ignores;
    // Before the first configure the value is only stored; open() or the next drawn frame applies
    // it.
    if (s.configured && s.applyInputRegion()) s.commit();
}

bool WaylandPanelWindow::ignoresMouseEvents() const { return state_->ignores; }

void WaylandPanelWindow::setHoverZone(Rect zone) {
    State& s = *state_;
    s.hoverZone = zone;
    if (s.configured && s.applyInputRegion()) s.commit();
}

void WaylandPanelWindow::setNeedsDisplay() { state_->setNeedsDisplay(); }

// Counts commits that carried a new buffer, not those that only changed the input region.
long WaylandPanelWindow::framesCommitted() const { return state_->frames; }

}  // namespace velmora::linux_platform
