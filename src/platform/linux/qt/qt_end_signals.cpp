#include "platform/linux/qt/qt_end_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/linux/base/end_watchdog.hpp"

namespace velmora::linux_platform {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end, for the handler; -1 while no watcher lives.
std::atomic<int> wakeFd{-1};

void onEndSignal(int) {
    const int savedErrno = errno;
    // Counted from the signal, so that a main loop stuck in a library cannot hold it off.
    EndWatchdog::ask(0);
    const char byte = 1;
    // A full pipe already holds a request to end.
    [[maybe_unused]] const ssize_t written = write(wakeFd.load(), &byte, 1);
    errno = savedErrno;
}

}  // namespace

QtEndSignals::QtEndSignals() {
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
    wakeFd.store(pipe_[1]);
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [fd = pipe_[0]] {
        char bytes[16];
        while (read(fd, bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndSignals) sigaction(signal, &action, nullptr);
}

QtEndSignals::~QtEndSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndSignals) sigaction(signal, &action, nullptr);
    wakeFd.store(-1);
    notifier_.reset();
    close(pipe_[0]);
    close(pipe_[1]);
}

}  // namespace velmora::linux_platform
