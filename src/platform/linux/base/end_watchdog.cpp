#include "platform/linux/base/end_watchdog.hpp"
#include "platform/stderr_log.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace velmora::linux_platform {
namespace {

using Nanoseconds = std::int64_t;  // CLOCK_MONOTONIC
constexpr Nanoseconds kNanosecondsPerSecond = 1'000'000'000;
constexpr auto kCutAfterNs = static_cast<Nanoseconds>(EndWatchdog::kCutAfter * kNanosecondsPerSecond);
constexpr int kNotAsked = -1;
constexpr int kAlarmSignal = SIGALRM;

// Lock-free, so that a signal handler may read and write them.
std::atomic<int> endStatus{kNotAsked};
std::atomic<Nanoseconds> cutAt{0};  // 0 until the first ask has set it
std::atomic<bool> installed{false};
timer_t alarmTimer{};  // written once, before `installed`
// Made before any end can come, as the handler may not format.
char cutLine[128];
std::size_t cutLineLength = 0;

Nanoseconds monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanoseconds{ts.tv_sec} * kNanosecondsPerSecond + ts.tv_nsec;
}

int currentStatus() {
    const int status = endStatus.load();
    return status == kNotAsked ? 0 : status;
}

void writeToStandardError(const char* text, std::size_t length) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, length);
}

void onBrokenPipe(int) {}

void onAlarm(int) {
    // Another's alarm() before any end was asked for is not the cut.
    if (endStatus.load() == kNotAsked) return;
    writeToStandardError(cutLine, cutLineLength);
    _exit(currentStatus());
}

}  // namespace

void EndWatchdog::install() {
    if (installed.load()) return;
    // A peer gone mid-write (the X server at logout) is then an error the write returns,
    // and the lost connection's orderly end follows, not a death by SIGPIPE. A handler
    // rather than SIG_IGN, so that a program started from here has the default again.
    struct sigaction pipeAction {};
    pipeAction.sa_handler = onBrokenPipe;
    sigemptyset(&pipeAction.sa_mask);
    pipeAction.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &pipeAction, nullptr);
    const int length = std::snprintf(cutLine, sizeof cutLine,
                                     "velmora: cut the end short: it did not finish within %g s\n", kCutAfter);
    cutLineLength = std::min(static_cast<std::size_t>(std::max(length, 0)), sizeof cutLine - 1);
    struct sigaction action {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = kAlarmSignal;
    if (sigaction(kAlarmSignal, &action, nullptr) != 0 || timer_create(CLOCK_MONOTONIC, &event, &alarmTimer) != 0) {
        stderr_log::say(std::string("no watchdog for the end (") + std::strerror(errno) +
                        "): a stuck library may keep it from ending");
        return;
    }
    installed.store(true);
}

void EndWatchdog::ask(int status) noexcept {
    int expected = kNotAsked;
    if (!endStatus.compare_exchange_strong(expected, status)) return;
    const Nanoseconds at = monotonicNow() + kCutAfterNs;
    cutAt.store(at);
    if (!installed.load()) return;
    const itimerspec when{{0, 0}, {static_cast<time_t>(at / kNanosecondsPerSecond),
                                   static_cast<long>(at % kNanosecondsPerSecond)}};
    timer_settime(alarmTimer, TIMER_ABSTIME, &when, nullptr);
}

int EndWatchdog::status() noexcept { return currentStatus(); }

std::optional<double> EndWatchdog::secondsLeft() noexcept {
    if (endStatus.load() == kNotAsked) return std::nullopt;
    const Nanoseconds at = cutAt.load();
    if (at == 0) return kCutAfter;  // the first ask is still setting it
    return static_cast<double>(std::max<Nanoseconds>(0, at - monotonicNow())) / kNanosecondsPerSecond;
}

void EndWatchdog::cutNow(const char* why) noexcept {
    char line[512];
    const int length = std::snprintf(line, sizeof line, "velmora: cut the end short: %s\n", why);
    writeToStandardError(line, std::min(static_cast<std::size_t>(std::max(length, 0)), sizeof line - 1));
    _exit(currentStatus());
}

}  // namespace velmora::linux_platform
