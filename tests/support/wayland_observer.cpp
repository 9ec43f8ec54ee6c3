/*
 * Covers the outputs of a Wayland compositor with surfaces of its own and records the pointer
 * events that reach them, in layout coordinates. The constructor binds the globals, gives each
 * output a surface, waits for the sizes and only then attaches buffers. After that,
 * waitForEvents() dispatches what arrives, and the listeners append to the seen list in State.
 * Listeners run on the caller's thread, inside roundtrip() and waitForEvents(), so there is no
 * locking. They hold raw pointers to State and OutputState, which therefore must not move.
 */
#include "support/wayland_observer.hpp"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>

#include <wayland-client.h>

// The generated header names a parameter `namespace`, a C++ keyword.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace velmora::test {

constexpr int kConfigureTurns = 50;  // roundtrips a fullscreen window may take to get its size

struct OutputState {
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    // Position and size in the layout's logical pixels, as xdg-output reports them; width and
    // height below are what the compositor asked the surface to be.
    WaylandObserver::Output rect;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    xdg_surface* xdgSurface = nullptr;  // where there is no layer-shell (mutter)
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    // Set by the first configure; a buffer may be attached only after that.
    bool configured = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct WaylandObserver::State {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zxdg_output_manager_v1* outputManager = nullptr;
    // Held by pointer because the listeners keep each OutputState's address while this vector
    // grows.
    std::vector<std::unique_ptr<OutputState>> outputStates;
    std::vector<Output> outputs;

    // Null while the pointer is on none of the observer's surfaces.
    OutputState* over = nullptr;  // the surface the pointer is on
    // Keeps the last known position after the pointer leaves.
    ScreenPoint at;
    bool leftHeld = false;
    std::optional<WaylandSeen> wheel;  // axis events waiting for their frame
    std::vector<WaylandSeen> seen;

    void add(WaylandSeen::Kind kind, std::uint32_t button = 0) {
        WaylandSeen e;
        e.kind = kind;
        e.button = button;
        e.leftHeld = leftHeld;
        e.at = at;
        // The time of arrival here, not the timestamp the compositor put in the event.
        e.receivedAt = monotonicNanoseconds();
        seen.push_back(e);
    }

    void moveTo(wl_fixed_t sx, wl_fixed_t sy) {
        if (over == nullptr) return;
        // Event coordinates are relative to the surface, which starts at its output's corner:
        // (10.5, 20) on an output at (1920, 0) becomes (1930.5, 20).
        at = {over->rect.position.x + wl_fixed_to_double(sx), over->rect.position.y + wl_fixed_to_double(sy)};
    }

    // Sends the pending requests and dispatches events until the compositor has answered them, so
    // the listeners have run by the time this returns.
    void roundtrip() {
        if (wl_display_roundtrip(display) < 0) throw std::runtime_error("the Wayland compositor closed the connection");
    }
};

namespace {

using State = WaylandObserver::State;

wl_buffer* filledBuffer(wl_shm* shm, std::uint32_t width, std::uint32_t height, std::uint32_t xrgb) {
    // Four bytes a pixel with no padding: 1920 x 1080 gives a stride of 7680 and a size of 8294400
    // bytes.
    const std::size_t stride = std::size_t{width} * 4;
    const std::size_t size = stride * height;
    const int fd = memfd_create("velmora-observer", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) throw std::runtime_error("memfd failed");
    // A freshly sized memfd reads as zeros, which is already black in XRGB, so only other colours
    // need the mapping.
    if (xrgb != 0) {
        void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (pixels == MAP_FAILED) throw std::runtime_error("mmap failed");
        std::fill_n(static_cast<std::uint32_t*>(pixels), size / 4, xrgb);
        munmap(pixels, size);
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(width),
                                                  static_cast<std::int32_t>(height),
                                                  static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive on the compositor's side, so both the pool and this
    // process's descriptor can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// The entries are matched by position: enter, leave, motion, button, axis, frame, axis source,
// axis stop, discrete steps and value120.
const wl_pointer_listener kPointerListener = {
    [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t sx, wl_fixed_t sy) {
        auto* s = static_cast<State*>(data);
        // Cleared first, so that entering an unknown surface does not leave the previous one in
        // place. Entering is recorded as a motion because it brings a position of its own.
        s->over = nullptr;
        for (auto& o : s->outputStates)
            if (o->surface == surface) s->over = o.get();
        s->moveTo(sx, sy);
        s->add(WaylandSeen::Kind::motion);
    },
    [](void* data, wl_pointer*, std::uint32_t, wl_surface*) { static_cast<State*>(data)->over = nullptr; },
    [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t sx, wl_fixed_t sy) {
        auto* s = static_cast<State*>(data);
        s->moveTo(sx, sy);
        s->add(WaylandSeen::Kind::motion);
    },
    [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
        auto* s = static_cast<State*>(data);
        const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
        // Recorded before leftHeld changes, so an event carries the state before it: a left press
        // has leftHeld false and its release has it true.
        s->add(pressed ? WaylandSeen::Kind::press : WaylandSeen::Kind::release, button);
        if (button == BTN_LEFT) s->leftHeld = pressed;
    },
    [](void* data, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
        auto* s = static_cast<State*>(data);
        if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL) return;
        // Either this event or the discrete one may come first within a frame; whichever does
        // creates the pending entry, and both add to it.
        if (!s->wheel) {
            s->wheel = WaylandSeen{};
            s->wheel->kind = WaylandSeen::Kind::wheel;
        }
        s->wheel->axis += wl_fixed_to_double(value);
    },
    [](void* data, wl_pointer*) {
        auto* s = static_cast<State*>(data);
        // The frame closes a group of events that belong together: an axis value of 15 and a
        // discrete step of 1 become one wheel entry with both. Frames without vertical scrolling
        // add nothing.
        if (!s->wheel) return;
        // Position and button state are taken at the frame's end, so they include changes from the
        // same frame.
        s->wheel->at = s->at;
        s->wheel->leftHeld = s->leftHeld;
        s->wheel->receivedAt = monotonicNanoseconds();
        s->seen.push_back(*s->wheel);
        s->wheel.reset();
    },
    [](void*, wl_pointer*, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    [](void* data, wl_pointer*, std::uint32_t axis, std::int32_t discrete) {
        auto* s = static_cast<State*>(data);
        if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL) return;
        if (!s->wheel) {
            s->wheel = WaylandSeen{};
            s->wheel->kind = WaylandSeen::Kind::wheel;
        }
        s->wheel->steps += discrete;
    },
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

const wl_seat_listener kSeatListener = {
    [](void* data, wl_seat* seat, std::uint32_t capabilities) {
        auto* s = static_cast<State*>(data);
        // Capabilities can be announced again whenever a device comes or goes; the null check
        // keeps a second pointer from doubling every event.
        if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && s->pointer == nullptr) {
            s->pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(s->pointer, &kPointerListener, s);
        }
    },
    [](void*, wl_seat*, const char*) {},
};

const zxdg_output_v1_listener kXdgOutputListener = {
    [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        static_cast<OutputState*>(data)->rect.position = {double(x), double(y)};
    },
    [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        auto* o = static_cast<OutputState*>(data);
        o->rect.width = width;
        o->rect.height = height;
    },
    [](void*, zxdg_output_v1*) {},
    [](void*, zxdg_output_v1*, const char*) {},
    [](void*, zxdg_output_v1*, const char*) {},
};

const zwlr_layer_surface_v1_listener kLayerListener = {
    [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
        auto* o = static_cast<OutputState*>(data);
        // The configure has to be acknowledged before the commit that attaches the buffer.
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        o->configured = true;
        o->width = width;
        o->height = height;
    },
    [](void*, zwlr_layer_surface_v1*) {},
};

const xdg_wm_base_listener kWmBaseListener = {
    [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const xdg_surface_listener kXdgSurfaceListener = {
    [](void* data, xdg_surface* surface, std::uint32_t serial) {
        // This event ends a configure sequence, so the toplevel listener has already stored the
        // size that came with it.
        xdg_surface_ack_configure(surface, serial);
        static_cast<OutputState*>(data)->configured = true;
    },
};

const xdg_toplevel_listener kToplevelListener = {
    [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
        auto* o = static_cast<OutputState*>(data);
        // Zero means the client may choose its size; the last real size is then kept.
        if (width > 0 && height > 0) {
            o->width = static_cast<std::uint32_t>(width);
            o->height = static_cast<std::uint32_t>(height);
        }
    },
    [](void*, xdg_toplevel*) {},
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
        auto* s = static_cast<State*>(data);
        const std::string_view i(interface);
        auto bind = [&](const wl_interface& what, std::uint32_t most) {
            // Binding a higher version than the compositor announced is a protocol error, hence
            // the smaller of the two. The limit also rules out events the listeners have no entry
            // for.
            return wl_registry_bind(registry, name, &what, std::min(version, most));
        };
        if (i == wl_compositor_interface.name) {
            s->compositor = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
        } else if (i == wl_shm_interface.name) {
            s->shm = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
        } else if (i == wl_seat_interface.name && s->seat == nullptr) {
            // Version 7 at most: from 8 on, wheel steps come as value120 instead of discrete.
            s->seat = static_cast<wl_seat*>(bind(wl_seat_interface, 7));
            wl_seat_add_listener(s->seat, &kSeatListener, s);
        } else if (i == zwlr_layer_shell_v1_interface.name) {
            s->layerShell = static_cast<zwlr_layer_shell_v1*>(bind(zwlr_layer_shell_v1_interface, 1));
        } else if (i == xdg_wm_base_interface.name) {
            s->wmBase = static_cast<xdg_wm_base*>(bind(xdg_wm_base_interface, 1));
            xdg_wm_base_add_listener(s->wmBase, &kWmBaseListener, s);
        } else if (i == zxdg_output_manager_v1_interface.name) {
            s->outputManager = static_cast<zxdg_output_manager_v1*>(bind(zxdg_output_manager_v1_interface, 2));
        } else if (i == wl_output_interface.name) {
            auto o = std::make_unique<OutputState>();
            o->output = static_cast<wl_output*>(bind(wl_output_interface, 2));
            s->outputStates.push_back(std::move(o));
        }
    },
    [](void*, wl_registry*, std::uint32_t) {},
};

}  // namespace

WaylandObserver::WaylandObserver(const std::string& display, WaylandBackdrop backdrop) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.display = wl_display_connect(display.c_str());
    if (s.display == nullptr) throw std::runtime_error("cannot connect to the Wayland compositor at " + display);
    s.registry = wl_display_get_registry(s.display);
    wl_registry_add_listener(s.registry, &kRegistryListener, &s);
    // Brings in the globals: the registry listener fills State during this call, so the check
    // below has to come after it.
    s.roundtrip();
    if (!s.compositor || !s.shm || !s.seat || (!s.layerShell && !s.wmBase) || !s.outputManager)
        throw std::runtime_error("the compositor lacks a global the observer needs");
    for (auto& o : s.outputStates) {
        o->xdgOutput = zxdg_output_manager_v1_get_xdg_output(s.outputManager, o->output);
        zxdg_output_v1_add_listener(o->xdgOutput, &kXdgOutputListener, o.get());
        o->surface = wl_compositor_create_surface(s.compositor);
        if (!s.layerShell) {
            // Without layer-shell a fullscreen window covers the output, top bar and all.
            o->xdgSurface = xdg_wm_base_get_xdg_surface(s.wmBase, o->surface);
            xdg_surface_add_listener(o->xdgSurface, &kXdgSurfaceListener, o.get());
            o->toplevel = xdg_surface_get_toplevel(o->xdgSurface);
            xdg_toplevel_add_listener(o->toplevel, &kToplevelListener, o.get());
            xdg_toplevel_set_fullscreen(o->toplevel, o->output);
            // A commit without a buffer asks for the first configure. Attaching one before that
            // would be a protocol error.
            wl_surface_commit(o->surface);
            continue;
        }
        o->layer = zwlr_layer_shell_v1_get_layer_surface(s.layerShell, o->surface, o->output,
                                                         backdrop.belowOverlays ? ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM
                                                                                : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                         "velmora-observer");
        zwlr_layer_surface_v1_add_listener(o->layer, &kLayerListener, o.get());
        // Anchored to all four edges and with no size set, the surface is given its size by the
        // compositor.
        zwlr_layer_surface_v1_set_anchor(o->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // With -1 the surface ignores the space panels reserve and spans the whole output.
        // moveTo() relies on this when it adds the output's position to surface coordinates.
        zwlr_layer_surface_v1_set_exclusive_zone(o->layer, -1);
        wl_surface_commit(o->surface);
    }
    // Delivers the output rectangles, the first configures and the seat's capabilities, with which
    // the pointer is created.
    s.roundtrip();
    // A fullscreen window learns its size in a later configure than its first.
    for (int turn = 0; turn < kConfigureTurns && s.wmBase && !s.layerShell; ++turn) {
        // The window is fullscreen once its size equals the output's logical size. Should that not
        // happen within the allowed turns, the last size received is used.
        const bool sized = std::all_of(s.outputStates.begin(), s.outputStates.end(), [](const auto& o) {
            return o->configured && o->width == std::uint32_t(o->rect.width) && o->height == std::uint32_t(o->rect.height);
        });
        if (sized) break;
        s.roundtrip();
    }
    for (auto& o : s.outputStates) {
        if (!o->configured || o->width == 0 || o->height == 0)
            throw std::runtime_error("an overlay surface was not configured");
        // The buffer has exactly the configured size, so one buffer pixel covers one logical
        // pixel.
        o->buffer = filledBuffer(s.shm, o->width, o->height, backdrop.xrgb);
        wl_surface_attach(o->surface, o->buffer, 0, 0);
        wl_surface_damage(o->surface, 0, 0, static_cast<std::int32_t>(o->width), static_cast<std::int32_t>(o->height));
        wl_surface_commit(o->surface);
        // Copied only now, when the rectangles have arrived; the order is that in which the
        // registry announced the outputs.
        s.outputs.push_back(o->rect);
    }
    // Returns once the compositor has handled the commits, or throws if it closed the connection
    // over them.
    s.roundtrip();
}

WaylandObserver::~WaylandObserver() {
    State& s = *state_;
    for (auto& o : s.outputStates) {
        // The protocols want a surface's role objects gone before the surface itself, the toplevel
        // before its xdg_surface, and the wm_base after all its xdg_surfaces. The disconnect comes
        // last because the destroy calls need the connection.
        if (o->layer) zwlr_layer_surface_v1_destroy(o->layer);
        if (o->toplevel) xdg_toplevel_destroy(o->toplevel);
        if (o->xdgSurface) xdg_surface_destroy(o->xdgSurface);
        if (o->surface) wl_surface_destroy(o->surface);
        if (o->buffer) wl_buffer_destroy(o->buffer);
        if (o->xdgOutput) zxdg_output_v1_destroy(o->xdgOutput);
        if (o->output) wl_output_destroy(o->output);
    }
    if (s.pointer) wl_pointer_destroy(s.pointer);
    if (s.wmBase) xdg_wm_base_destroy(s.wmBase);
    wl_display_disconnect(s.display);
}

const std::vector<WaylandObserver::Output>& WaylandObserver::outputs() const { return state_->outputs; }
bool WaylandObserver::hasPointer() const { return state_->pointer != nullptr; }
ScreenPoint WaylandObserver::pointer() const { return state_->at; }
const std::vector<WaylandSeen>& WaylandObserver::seen() const { return state_->seen; }
// Clears only the list; the position, the button state and a wheel entry waiting for its frame
// stay.
void WaylandObserver::forget() { state_->seen.clear(); }

void WaylandObserver::waitForEvents(double timeout) {
    // Reading can be prepared only while no events are queued, so those already there are
    // dispatched first.
    wl_display* display = state_->display;
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    // Sends pending requests, such as pongs, before sleeping; the compositor might otherwise wait
    // for them.
    wl_display_flush(display);
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    // The timeout is in seconds, so 0.05 becomes 50 ms. A prepared read has to end in either a
    // read or a cancel, and both branches see to that.
    if (poll(&fd, 1, static_cast<int>(std::lround(timeout * 1000))) > 0 && (fd.revents & POLLIN) != 0) {
        wl_display_read_events(display);
    } else {
        wl_display_cancel_read(display);
    }
    // Reading only queues the events; the listeners run here. One call handles what one wake-up
    // brought, which may be no pointer event at all, so a caller waiting for a particular one has
    // to call again.
    wl_display_dispatch_pending(display);
}

}  // namespace velmora::test
