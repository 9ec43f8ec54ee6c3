/*
 * Runs a program as a child process and collects its output line by line for tests to search or
 * wait on. The constructor connects the child to a pipe and starts a thread that splits what
 * arrives into lines. That thread and the callers share the lines and the closed flag under one
 * mutex, and each change wakes the waiting calls. The destructor stops a child whose exit has not
 * been collected, then joins the thread.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

extern char** environ;

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// It also limits how long waitForExit waits for the end of the output.
constexpr auto kStopTimeout = 3s;  // for a child to leave after SIGTERM

}  // namespace

// argv needs at least the program name, which is looked up on PATH.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, Gather gather) {
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of started programs; the copies made by
    // dup2 stay open in the child.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (gather == Gather::bothStreams)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int failed = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this end open, the reader would never see the end of the output.
    close(pipeFds[1]);
    // A throwing constructor gets no destructor call, so the read end is closed by hand.
    // posix_spawnp returns its error number instead of setting errno.
    if (failed != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    output_ = pipeFds[0];
    reader_ = std::thread([this] { readLines(); });
}

ChildProcess::~ChildProcess() {
    // An exit already collected leaves no process to signal: its pid may be reused.
    if (!exitStatus_) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
        // waitpid gives 0 while the child is still running; any other result ends the polling.
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
    }
    // The reader uses output_ until it ends, so the join has to come before the close.
    reader_.join();
    close(output_);
}

// Polls every 5 ms and checks the child before the deadline, so a timeout of 0 still looks once.
// Death by signal becomes 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
std::optional<int> waitForChild(pid_t pid, double timeout) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    for (;;) {
        int status = 0;
        const pid_t waited = waitpid(pid, &status, WNOHANG);
        if (waited == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (waited < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

std::optional<int> ChildProcess::waitForExit(double timeout) {
    // A child can be reaped only once, so the status is kept for later calls and for the
    // destructor. After a timeout the call may be repeated.
    if (!exitStatus_) exitStatus_ = waitForChild(pid_, timeout);
    if (!exitStatus_) return std::nullopt;
    // Whatever it printed before leaving is read before the status is told.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kStopTimeout, [&] { return closed_; });
    return exitStatus_;
}

std::size_t ChildProcess::count(const std::string& text) const {
    const std::scoped_lock lock(mutex_);
    return countLocked(text);
}

// The caller holds mutex_. Counts matching lines, not matches: a line with the text twice adds 1.
std::size_t ChildProcess::countLocked(const std::string& text) const {
    std::size_t n = 0;
    for (const auto& line : lines_) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

bool ChildProcess::waitForCount(const std::string& text, std::size_t n, double timeout) {
    std::unique_lock lock(mutex_);
    // The end of the output also ends the wait, so the count is tested again to tell success from
    // a child that printed too little.
    return changed_.wait_for(lock, std::chrono::duration<double>(timeout),
                             [&] { return countLocked(text) >= n || closed_; }) &&
           countLocked(text) >= n;
}

std::vector<std::string> ChildProcess::lines() const {
    const std::scoped_lock lock(mutex_);
    return lines_;
}

std::optional<std::string> ChildProcess::waitForLine(const std::string& text, double timeout) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    // The condition stores the line it finds, and it is tested at least once, so a line already
    // present is returned without waiting.
    changed_.wait_for(lock, std::chrono::duration<double>(timeout), [&] {
        found = lineWith(text);
        return found || closed_;
    });
    return found;
}

bool ChildProcess::printed(const std::string& text) const {
    const std::scoped_lock lock(mutex_);
    return lineWith(text).has_value();
}

std::optional<std::string> ChildProcess::lineWith(const std::string& text) const {
    for (const auto& line : lines_) {
        if (line.find(text) != std::string::npos) return line;
    }
    return std::nullopt;
}

// Text without its newline stays in pending until a later read completes it: "ab\ncd" records "ab"
// and keeps "cd".
void ChildProcess::readLines() {
    std::string pending;
    char buffer[4096];
    while (true) {
        const ssize_t count = read(output_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(count));
        // Locked only after read returns, so callers are not held up while the child is silent.
        const std::scoped_lock lock(mutex_);
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            lines_.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        changed_.notify_all();
    }
    // Set under the mutex, so a waiter cannot miss it between testing its condition and going to
    // sleep.
    const std::scoped_lock lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

}  // namespace velmora::test
