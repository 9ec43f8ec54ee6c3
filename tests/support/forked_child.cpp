/*
 * Forks a child whose standard error feeds a pipe, waits for its status and drains that pipe. The
 * destructor kills and collects a child whose status was never obtained.
 */
#include "support/forked_child.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/child_process.hpp"  // waitForChild

namespace velmora::test {

ForkedChild::ForkedChild(const std::function<void()>& body) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        body();
        _exit(0);
    }
    // The parent gives up its write end, or standardError() would never reach end of file after
    // the child ends.
    close(fds[1]);
    errorPipe_ = fds[0];
}

ForkedChild::~ForkedChild() {
    // A known status means the child is already collected, and its number may by then belong to
    // another process.
    if (!status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(errorPipe_);
}

std::optional<int> ForkedChild::waitForExit(double timeout) {
    if (!status_) status_ = waitForChild(pid_, timeout);
    return status_;
}

std::string ForkedChild::standardError() {
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(errorPipe_, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace velmora::test
