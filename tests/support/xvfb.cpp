/*
 * Starts a private Xvfb process, learns its display number through a pipe, and prepares its screen
 * with monitors, work areas and a root colour. A failed start leaves its reason in failure_ and
 * pid_ at -1, so check running() before using displayName(). Each setup function opens its own
 * connection, waits with XSync until the server has processed its requests, and closes it again.
 * What it set outlives that connection because the server runs with -noreset.
 */
#include "support/xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

extern char** environ;

namespace velmora::test {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(5);
constexpr auto kPollStep = std::chrono::milliseconds(5);
// 96 dots an inch: 1280 pixels become 338 mm once the fraction is dropped.
constexpr double kMillimetresPerPixel = 25.4 / 96;

int elapsedMs(std::chrono::steady_clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - since)
                                .count());
}

// Reads the display number that Xvfb writes once it accepts connections.
std::string readDisplayNumber(int fd, std::string& failure) {
    // One deadline covers the whole number. Each pass waits only for the time left, so interrupted
    // or partial reads cannot extend it.
    const auto start = std::chrono::steady_clock::now();
    const int limitMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(kStartTimeout).count());
    std::string number;
    while (true) {
        const int leftMs = limitMs - elapsedMs(start);
        if (leftMs <= 0) {
            failure = "Xvfb did not report a display within the start timeout";
            return {};
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, leftMs);
        if (ready < 0 && errno == EINTR) continue;
        // A poll that timed out goes round once more and fails on the deadline above.
        if (ready <= 0) continue;
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of file comes when no process holds the write end any more, as after the server
        // exits. Digits read so far are discarded.
        if (n <= 0) {
            failure = "Xvfb exited before reporting a display (is the xvfb package installed?)";
            return {};
        }
        if (c == '\n') return number;
        number.push_back(c);
    }
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

Xvfb::Xvfb(std::vector<std::string> extraArguments) {
    int fds[2];
    if (pipe(fds) != 0) {
        failure_ = "cannot make a pipe for Xvfb";
        return;
    }
    // Only the read end closes on exec. The write end has to stay open in the child, since its
    // descriptor number is passed with -displayfd.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> arguments{"Xvfb",        "-displayfd", std::to_string(fds[1]),
                                       "-screen",     "0",          kScreenGeometry,
                                       "-nolisten",   "tcp",        "-noreset"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    // argv points into the strings of `arguments`, which must stay unchanged and alive until the
    // spawn.
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before reading. Otherwise an early exit of Xvfb
    // would not show as end of file and would cost the full 10 seconds.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        failure_ = "cannot start Xvfb (is the xvfb package installed?)";
        return;
    }
    pid_ = pid;
    const std::string number = readDisplayNumber(fds[0], failure_);
    close(fds[0]);
    if (number.empty()) {
        // The process may still be running, so it is ended and reaped, which also makes running()
        // false.
        stop();
        return;
    }
    displayName_ = ":" + number;
}

Xvfb::~Xvfb() { stop(); }

// Asks with SIGTERM, checks every 5 ms for up to 5 seconds, then kills. A second call, as from the
// destructor after an explicit stop(), returns at once because pid_ is already -1.
void Xvfb::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto start = std::chrono::steady_clock::now();
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > kStopTimeout) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    // Reset after the wait, because the system may then give the old number to another process,
    // which must not be signalled.
    pid_ = -1;
}

// The widths add up to the 2720 pixels of kScreenGeometry, and the taller monitor uses its full
// 1024.
std::vector<MonitorLayout> sideBySideMonitors() {
    return {{"LEFT", 0, 0, 1440, 900, true, true}, {"RIGHT", 1440, 0, 1280, 1024, false, false}};
}

std::string setMonitors(const std::string& displayName,
                        const std::vector<MonitorLayout>& monitors) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return "cannot open " + displayName;
    const Window root = DefaultRootWindow(display);
    std::string failure;

    RROutput screenOutput = 0;
    if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root)) {
        for (int i = 0; i < resources->noutput && screenOutput == 0; ++i) {
            if (XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i])) {
                if (std::string(info->name, static_cast<std::size_t>(info->nameLen)) == "screen")
                    screenOutput = resources->outputs[i];
                XRRFreeOutputInfo(info);
            }
        }
        XRRFreeScreenResources(resources);
    }
    if (screenOutput == 0) failure = "the server has no output named screen";

    // Errors are found by reading the list back, not by Xlib's exiting handler.
    const XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    int count = 0;
    // False asks for inactive monitors as well. Automatic ones come from the server, not from a
    // client, and are skipped.
    if (XRRMonitorInfo* existing = XRRGetMonitors(display, root, False, &count)) {
        for (int i = 0; i < count; ++i)
            if (!existing[i].automatic) XRRDeleteMonitor(display, root, existing[i].name);
        XRRFreeMonitors(existing);
    }
    for (const MonitorLayout& layout : monitors) {
        if (!failure.empty()) break;
        XRRMonitorInfo* monitor = XRRAllocateMonitor(display, layout.withScreenOutput ? 1 : 0);
        monitor->name = XInternAtom(display, layout.name.c_str(), False);
        monitor->primary = layout.primary;
        monitor->x = layout.x;
        monitor->y = layout.y;
        monitor->width = layout.width;
        monitor->height = layout.height;
        monitor->mwidth = static_cast<int>(layout.width * kMillimetresPerPixel);
        monitor->mheight = static_cast<int>(layout.height * kMillimetresPerPixel);
        if (layout.withScreenOutput) monitor->outputs[0] = screenOutput;
        XRRSetMonitor(display, root, monitor);
        XFree(monitor);
    }
    // Requests go out asynchronously, so their errors must be drawn in here, while ignoreErrors is
    // still installed.
    XSync(display, False);
    XSetErrorHandler(previous);

    if (failure.empty()) {
        int active = 0;
        XRRMonitorInfo* listed = XRRGetMonitors(display, root, True, &active);
        // The automatic monitor counts if it is still listed: two layouts that both leave out the
        // output would give 3, not 2. An empty request skips this check.
        if (!monitors.empty() && active != static_cast<int>(monitors.size()))
            failure = "the server lists " + std::to_string(active) + " monitors, not " +
                      std::to_string(monitors.size());
        if (listed != nullptr) XRRFreeMonitors(listed);
    }
    XCloseDisplay(display);
    return failure;
}

std::string setMonitorWorkAreas(const std::string& displayName, const std::vector<WorkArea>& areas) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return "cannot open " + displayName;
    std::vector<long> values;  // Xlib's 32-bit format
    // Format 32 takes an array of long, even where a long has 64 bits, and its length counts
    // values, not bytes: two areas pass 8.
    for (const WorkArea& a : areas) values.insert(values.end(), {a.x, a.y, a.width, a.height});
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_GTK_WORKAREAS_D0", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
    XSync(display, False);
    XCloseDisplay(display);
    return {};
}

std::string paintRoot(const std::string& displayName, std::uint32_t rgb) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return "cannot open " + displayName;
    // Xvfb's 24-bit TrueColor: a pixel value is its RGB.
    XSetWindowBackground(display, DefaultRootWindow(display), rgb);
    // A new background changes no pixel by itself; clearing the window paints it.
    XClearWindow(display, DefaultRootWindow(display));
    XSync(display, False);
    XCloseDisplay(display);
    return {};
}

bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        // One last call, so that a condition met during the final sleep still counts. `done` runs
        // at least once, even with a timeout of zero.
        if (std::chrono::steady_clock::now() - start > timeout) return done();
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

}  // namespace velmora::test
