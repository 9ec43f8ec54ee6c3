#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

// A program run for a test, with this process's environment, whose standard output is
// gathered line by line (standard error passes through unless gathered too). The
// destructor ends it: SIGTERM, then SIGKILL if it has not left within a few seconds.
// The exit status of this process's child `pid` (128 + the signal's number when a signal
// ended it) once it has ended within `timeout` seconds, polled; the child is collected.
std::optional<int> waitForChild(pid_t pid, double timeout);

class ChildProcess {
public:
    enum class Gather { standardOutput, bothStreams };

    // argv[0] is looked up in PATH unless it holds a slash. Throws if it cannot start.
    explicit ChildProcess(const std::vector<std::string>& argv,
                          Gather gather = Gather::standardOutput);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The first line holding `text`, once printed within `timeout` seconds.
    std::optional<std::string> waitForLine(const std::string& text, double timeout);
    // Whether a line holding `text` has been printed.
    bool printed(const std::string& text) const;
    // How many lines holding `text` have been printed.
    std::size_t count(const std::string& text) const;
    // Waits until `count(text)` reaches `n`, within `timeout` seconds; whether it did.
    bool waitForCount(const std::string& text, std::size_t n, double timeout);
    // Every line printed so far.
    std::vector<std::string> lines() const;

    pid_t pid() const { return pid_; }
    // The exit status once the program has ended within `timeout` seconds (128 + the
    // signal's number when a signal ended it), after its output has been read.
    std::optional<int> waitForExit(double timeout);

private:
    std::optional<std::string> lineWith(const std::string& text) const;
    std::size_t countLocked(const std::string& text) const;
    void readLines();

    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
    int output_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool closed_ = false;
};

}  // namespace velmora::test
