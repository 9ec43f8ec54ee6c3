// velmora-demo-watch: plays a watch for the demo. It streams a scripted session to a
// running velmora through the stand-in bluetoothd's hooks on the bus in
// DBUS_SYSTEM_BUS_ADDRESS, draws the pointer's trail in a window at the bottom of the
// X display in DISPLAY, and has `import` take screenshots at the key moments.
//
//     velmora-demo-watch SHOTS_DIRECTORY
#include <spawn.h>
#include <sys/wait.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <sdbus-c++/sdbus-c++.h>

// Handed to posix_spawnp, so `import` inherits DISPLAY and captures the same X display the trail
// is drawn on.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr char kHooksName[] = "org.velmora.FakeBluez";
constexpr char kHooksPath[] = "/org/velmora/fake";
constexpr char kHooks[] = "org.velmora.FakeBluez1";
constexpr char kWatch[] = "/org/bluez/hci0/dev_00_00_5E_00_53_A1";
constexpr auto kSampleInterval = 10ms;  // a watch streams about 100 aim samples a second
constexpr auto kCallTimeout = 5s;
constexpr double kRegistrationTimeout = 15;  // s for velmora to appear on the bus
constexpr double kPi = 3.141592653589793;
constexpr double kWristTremor = 0.12;  // degrees: the spread of a real wrist's aim
// Degrees left and up that put the pointer near the top centre of a 1440x900 display,
// over the panel.
constexpr std::pair<double, double> kAtPanel{0, 15.8};

// The first byte of each packet. The fixed one-byte type lets `Bytes b{opcode}` make a one-byte
// vector without a narrowing conversion.
enum Opcode : std::uint8_t { aim = 0, click = 1, rightClick = 2, pause = 5, info = 6, grab = 7 };

// On a line of its own, as velmora writes its event lines below its status line.
void say(const std::string& line) {
    std::printf("\n[demo] %s\n", line.c_str());
    std::fflush(stdout);
}

// Low byte first. Negative values go out in two's complement: -1600 becomes 0xF9C0 and is sent as
// C0 F9. A value outside 16 bits would wrap, so an aim in hundredths must stay within about ±327
// degrees.
void append16(Bytes& b, int value) {
    const auto v = static_cast<std::uint16_t>(value);
    b.push_back(static_cast<std::uint8_t>(v & 0xff));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The watch's millisecond clock, modulo 65536 as it sends it.
std::uint16_t stamp() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    return static_cast<std::uint16_t>(ms.count() % 65536);
}

// Layout: opcode, two 16-bit fields, then the stamp, 7 bytes in all, or 5 when `stamped` is false.
// Fields an opcode has no use for still go out, as zeros, so the stamp keeps its place.
Bytes packet(Opcode opcode, int value = 0, int second = 0, bool stamped = true) {
    Bytes b{opcode};
    append16(b, value);
    append16(b, second);
    if (stamped) append16(b, stamp());
    return b;
}

// Degrees, sent in hundredths.
Bytes aimAt(double left, double up) {
    // lround goes to the nearest hundredth, where a bare cast would cut toward zero: -4.567
    // degrees is sent as -457, not -456.
    return packet(aim, static_cast<int>(std::lround(left * 100)), static_cast<int>(std::lround(up * 100)));
}

// The window the pointer moves over: its trail, clicks, right clicks and drags stay drawn.
class TrailWindow {
public:
    // The display is borrowed and must stay open for as long as this object lives. The background
    // colour is allocated before the window is made, because XCreateWindow reads its pixel from
    // `attributes`.
    explicit TrailWindow(Display* display) : display_(display) {
        const int screen = DefaultScreen(display_);
        width_ = DisplayWidth(display_, screen);
        height_ = DisplayHeight(display_, screen);
        XSetWindowAttributes attributes{};
        // Keeps a window manager from decorating, moving or restacking the window, so it covers
        // the screen from 0,0 and its coordinates are also the screen's.
        attributes.override_redirect = True;
        // The server fills exposed areas with this by itself, so redraw() only has to put the
        // legend and marks back.
        attributes.background_pixel = color("#f1f3f4");
        trailColor_ = color("#e8710a");
        dragColor_ = color("#1a73e8");
        pressColor_ = color("#188038");
        rightPressColor_ = color("#a142f4");
        textColor_ = color("#3c4043");
        attributes.event_mask = ExposureMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask;
        // The mask names the attributes that count: a field set above but not listed here would be
        // ignored.
        window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width_),
                                static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        XMapWindow(display_, window_);
        // A new window starts on top of its siblings, and mapping does not change that, so it has
        // to be lowered explicitly.
        lower();
    }
    ~TrailWindow() {
        XFreeGC(display_, gc_);
        XDestroyWindow(display_, window_);
        XFlush(display_);
    }

    int width() const { return width_; }

    // Below everything velmora shows.
    void lower() {
        XLowerWindow(display_, window_);
        XFlush(display_);
    }

    // Has to be called often, as nothing else reads X events: stream() and idle() do it on each
    // pass. XPending is asked first because XNextEvent blocks on an empty queue.
    void handleEvents() {
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            // One uncovering can arrive as several Expose events. `count` tells how many are still
            // to come, so the full redraw is done once, at the last.
            if (e.type == Expose && e.xexpose.count == 0) redraw();
            // `state` holds the buttons down as the pointer moved, which is what tells a drag from
            // plain movement.
            if (e.type == MotionNotify) add({Mark::trail, e.xmotion.x, e.xmotion.y, (e.xmotion.state & Button1Mask) != 0});
            if (e.type == ButtonPress) {
                add({e.xbutton.button == Button3 ? Mark::rightPress : Mark::press, e.xbutton.x, e.xbutton.y, false});
            }
            if (e.type == ButtonRelease && e.xbutton.button == Button1) add({Mark::release, e.xbutton.x, e.xbutton.y, false});
        }
        XFlush(display_);
    }

private:
    // Positions are in window pixels. `dragging` matters to trail marks alone; the other kinds
    // pass false.
    struct Mark {
        enum Kind { trail, press, rightPress, release } kind;
        int x;
        int y;
        bool dragging;
    };

    // XParseColor turns the "#rrggbb" text into intensities, and XAllocColor finds the colormap's
    // pixel value for them, which is what the drawing calls take.
    unsigned long color(const char* name) {
        XColor c;
        XParseColor(display_, DefaultColormap(display_, DefaultScreen(display_)), name, &c);
        XAllocColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &c);
        return c.pixel;
    }

    // Kept as well as drawn, since the server may discard what was drawn in a covered window and
    // redraw() then needs every mark.
    void add(const Mark& mark) {
        marks_.push_back(mark);
        draw(marks_.size() - 1);
    }

    // Draws mark `i` from the list alone, so a live event and a redraw give the same picture. Each
    // case sets colour and line width itself, because the one graphics context keeps whatever the
    // last mark left in it.
    void draw(std::size_t i) {
        const Mark& m = marks_[i];
        const Mark* previous = nullptr;
        // Looks back for the point the trail line starts from. Releases and right presses are
        // passed over: after trail A, press B and release C, a trail mark D is joined to B. The
        // test before the decrement ends the search at index 0 without the unsigned index
        // wrapping, and a first mark finds nothing and draws no line.
        for (std::size_t j = i; j-- > 0;) {
            if (marks_[j].kind == Mark::trail || marks_[j].kind == Mark::press) {
                previous = &marks_[j];
                break;
            }
        }
        switch (m.kind) {
            case Mark::trail:
                XSetForeground(display_, gc_, m.dragging ? dragColor_ : trailColor_);
                XSetLineAttributes(display_, gc_, m.dragging ? 4 : 2, LineSolid, CapRound, JoinRound);
                if (previous) XDrawLine(display_, window_, gc_, previous->x, previous->y, m.x, m.y);
                break;
            case Mark::press:
                XSetForeground(display_, gc_, pressColor_);
                XSetLineAttributes(display_, gc_, 3, LineSolid, CapRound, JoinRound);
                // X takes the corner of the bounding box, hence the shift by the radius of 14, and
                // angles in 1/64 degree, so 360 * 64 is a full circle. The release dot, of radius
                // 7, fits inside this ring.
                XDrawArc(display_, window_, gc_, m.x - 14, m.y - 14, 28, 28, 0, 360 * 64);
                break;
            case Mark::rightPress:
                XSetForeground(display_, gc_, rightPressColor_);
                XSetLineAttributes(display_, gc_, 3, LineSolid, CapRound, JoinRound);
                XDrawRectangle(display_, window_, gc_, m.x - 12, m.y - 12, 24, 24);
                break;
            case Mark::release:
                XSetForeground(display_, gc_, dragColor_);
                XFillArc(display_, window_, gc_, m.x - 7, m.y - 7, 14, 14, 0, 360 * 64);
                break;
        }
    }

    // Replays the marks oldest first, so that later ones cover earlier ones just as when they were
    // first drawn.
    void redraw() {
        XSetForeground(display_, gc_, textColor_);
        static const std::string legend =
            "velmora demo: the pointer's trail (orange), left button down (green ring) and up "
            "(blue dot), right button down (purple square), a drag (blue line)";
        // The y given is the text's baseline, 24 pixels above the bottom edge.
        XDrawString(display_, window_, gc_, 20, height_ - 24, legend.c_str(), static_cast<int>(legend.size()));
        for (std::size_t i = 0; i < marks_.size(); ++i) draw(i);
    }

    Display* display_;
    Window window_;
    GC gc_;
    int width_;
    int height_;
    unsigned long trailColor_;
    unsigned long dragColor_;
    unsigned long pressColor_;
    unsigned long rightPressColor_;
    unsigned long textColor_;
    std::vector<Mark> marks_;
};

// One thread does everything here: stream() and idle() both send or wait and serve the trail
// window's events. A step that blocks therefore stops the aim samples and the drawing together.
class DemoWatch {
public:
    // Members are built in the order they are declared, so `bus_` exists when the proxy is made on
    // it, and it outlives the proxy at the end. Failing to reach the bus throws sdbus::Error,
    // which main() reports.
    DemoWatch(Display* display, std::string shots)
        : display_(display),
          trail_(display),
          shots_(std::move(shots)),
          bus_(sdbus::createSystemBusConnection()),
          hooks_(sdbus::createProxy(*bus_, kHooksName, kHooksPath)) {}

    ~DemoWatch() {
        // Runs before the members are destroyed, so the trail window is still on the screen while
        // the last `import` processes finish, and none is left as a zombie.
        for (const pid_t pid : screenshots_) waitpid(pid, nullptr, 0);
    }

    bool waitForVelmora() {
        const auto deadline = Clock::now() + std::chrono::duration<double>(kRegistrationTimeout);
        while (Clock::now() < deadline) {
            std::string text;
            hooks_->callMethod("Snapshot").onInterface(kHooks).withTimeout(kCallTimeout).storeResultsTo(text);
            const auto snapshot = nlohmann::json::parse(text);
            // Both are needed: with an application but no advertisement yet, or the reverse,
            // registration is only half done.
            if (!snapshot["applications"].empty() && !snapshot["advertisements"].empty()) {
                // Puts the trail window back at the bottom, whatever was stacked since it was
                // made.
                trail_.lower();
                return true;
            }
            idle(0.1);
        }
        return false;
    }

    // The whole session in order. Each glide starts where the step before it ended, so the aim
    // never jumps; when changing one target, change the start of the next glide too.
    void run() {
        idle(1.0);
        // Waits for the picture, so that it is complete before the subscription below changes what
        // is on screen.
        screenshot("1-collapsed", true);

        say("the watch connects and streams its aim: a slow figure-eight");
        hooks_->callMethod("Subscribe").onInterface(kHooks).withTimeout(kCallTimeout).withArguments(
            sdbus::ObjectPath(kWatch));
        const double figureSeconds = 6;
        bool toastTaken = false;
        // The function is called for each sample, so the flag makes the screenshot happen once, at
        // the first sample after 0.4 s.
        stream(figureSeconds, [&](double t) {
            if (!toastTaken && t > 0.4) {
                toastTaken = true;
                screenshot("2-toast");
            }
            // The phase runs from 0 to a full turn over the figure, and the vertical swings twice
            // as often as the horizontal, which crosses the path into an eight. At 0.75 s the aim
            // is 11.3 degrees right and 8 up, at 1.5 s it is 16 right and level, and it ends at
            // 0,0, where the next glide starts.
            const double phase = 2 * kPi * t / figureSeconds;
            return std::pair{-16 * std::sin(phase), 8 * std::sin(2 * phase)};
        });

        say("a click");
        glide({0, 0}, {-6, -4}, 0.4);
        // Lets the pointer come to rest on the spot before the click is sent.
        hold(-6, -4, 0.3);
        send(packet(click));
        hold(-6, -4, 0.4);
        screenshot("3-pointer-path");

        say("a right click");
        glide({-6, -4}, {8, -5}, 0.4);
        send(packet(rightClick));
        hold(8, -5, 0.4);

        say("a grab, a move, a drop");
        glide({8, -5}, {12, 4}, 0.4);
        hold(12, 4, 0.5);  // the grab lands where the pointer was a moment before
        // Value 1 begins the grab and 0 ends it; the moves between them form the drag.
        send(packet(grab, 1));
        glide({12, 4}, {-12, 5}, 1.2);
        // Rests at the target so the drop happens there and not somewhere along the glide.
        hold(-12, 5, 0.3);
        send(packet(grab, 0));
        hold(-12, 5, 0.3);

        say("the watch describes itself: model, system, battery");
        send(description());
        hold(-12, 5, 0.4);

        say("the wrist points at the panel at the top: the card opens with the watch");
        glide({-12, 5}, kAtPanel, 0.8);
        hold(kAtPanel.first, kAtPanel.second, 1.0);
        screenshot("4-card");
        // The picture is taken in the background, so the aim stays on the panel a little longer to
        // give `import` time to capture the open card.
        hold(kAtPanel.first, kAtPanel.second, 0.3);
        glide(kAtPanel, {2, -2}, 0.8);

        say("pause: the watch stops streaming; resume");
        send(packet(pause, 1));
        // Sends no samples, as a paused watch would, but keeps the trail window drawn.
        idle(1.0);
        send(packet(pause, 0));
        glide({2, -2}, {-3, 1}, 1.0);

        say("the watch disconnects");
        hooks_->callMethod("Unsubscribe").onInterface(kHooks).withTimeout(kCallTimeout).withArguments(
            sdbus::ObjectPath(kWatch));
        idle(0.6);
        screenshot("5-disconnected", true);
        idle(1.5);
    }

private:
    // The opcode is followed directly by the JSON text: no 16-bit fields and no stamp, which is
    // why packet() is not used.
    static Bytes description() {
        const std::string json =
            R"({"model":"Watch7,5","os":"11.2","battery":82,"charging":false,"name":"Demo Watch"})";
        Bytes b{info};
        b.insert(b.end(), json.begin(), json.end());
        return b;
    }

    // Waits for the reply, so packets arrive in the order sent. An error or a timeout throws
    // sdbus::Error, which ends the session.
    void send(const Bytes& value) {
        hooks_->callMethod("Write")
            .onInterface(kHooks)
            .withTimeout(kCallTimeout)
            .withArguments(sdbus::ObjectPath(kWatch), value);
    }

    // Runs `aimAt(t)` at the watch's rate for `seconds`, keeping the trail drawn.
    void stream(double seconds, const std::function<std::pair<double, double>(double)>& aimAtTime) {
        const auto start = Clock::now();
        for (auto next = start;; next += kSampleInterval) {
            const double t = std::chrono::duration<double>(Clock::now() - start).count();
            if (t >= seconds) break;
            const auto [left, up] = aimAtTime(t);
            // Each axis gets its own random offset, even in a hold, so a resting aim still
            // trembles.
            send(aimAt(left + tremor_(random_), up + tremor_(random_)));
            trail_.handleEvents();
            std::this_thread::sleep_until(next + kSampleInterval);
        }
    }

    void hold(double left, double up, double seconds) {
        stream(seconds, [=](double) { return std::pair{left, up}; });
    }

    // Eases along a half cosine, so the speed is zero at both ends. From {12, 4} to {-12, 5} in
    // 1.2 s, `s` is about 0.15 after 0.3 s and 0.5 after 0.6 s, which gives {0, 4.5}.
    void glide(std::pair<double, double> from, std::pair<double, double> to, double seconds) {
        stream(seconds, [=](double t) {
            const double s = 0.5 - 0.5 * std::cos(kPi * t / seconds);
            return std::pair{from.first + s * (to.first - from.first), from.second + s * (to.second - from.second)};
        });
    }

    // Nothing streamed: the trail window is kept drawn.
    void idle(double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            trail_.handleEvents();
            std::this_thread::sleep_for(kSampleInterval);
        }
    }

    // Taken in the background so that the stream goes on meanwhile, unless `wait`.
    void screenshot(const std::string& name, bool wait = false) {
        // Makes the server carry out all drawing so far before another process reads the screen.
        // False keeps the queued events, so no trail marks are lost.
        XSync(display_, False);
        const std::string path = shots_ + "/" + name + ".png";
        std::vector<std::string> words{"import", "-window", "root", path};
        std::vector<char*> argv;
        // The pointers lead into the strings of `words`, which must not change or go away before
        // the spawn below has returned.
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        // Gives an error number, not -1. A missing `import` is reported and the session goes on
        // without the picture.
        if (posix_spawnp(&pid, "import", nullptr, nullptr, argv.data(), environ) != 0) {
            say("cannot run import (imagemagick): no screenshot " + path);
            return;
        }
        say("screenshot " + path);
        if (wait) {
            waitpid(pid, nullptr, 0);
        } else {
            // Left for the destructor to wait on.
            screenshots_.push_back(pid);
        }
    }

    Display* display_;
    TrailWindow trail_;
    std::string shots_;
    std::unique_ptr<sdbus::IConnection> bus_;
    // Uses `bus_`, so it has to stay declared after it.
    std::unique_ptr<sdbus::IProxy> hooks_;
    std::vector<pid_t> screenshots_;
    // The same tremor at every run.
    std::mt19937 random_{8};
    std::normal_distribution<double> tremor_{0, kWristTremor};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: velmora-demo-watch SHOTS_DIRECTORY\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("velmora-demo-watch: cannot open the display in DISPLAY\n", stderr);
        return 1;
    }
    int status = 0;
    try {
        // Lives inside the try block, so its destructor, which still needs the display, runs
        // before XCloseDisplay even when a call throws.
        DemoWatch watch(display, argv[1]);
        if (!watch.waitForVelmora()) {
            std::fputs("velmora-demo-watch: velmora did not register with bluetoothd\n", stderr);
            status = 1;
        } else {
            watch.run();
        }
    } catch (const sdbus::Error& e) {
        std::fprintf(stderr, "velmora-demo-watch: %s: %s\n", e.getName().c_str(), e.getMessage().c_str());
        status = 1;
    }
    XCloseDisplay(display);
    return status;
}
