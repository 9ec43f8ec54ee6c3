#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace velmora::test {

// A child of this process running `body`, for code that ends or holds its process (a
// watchdog, a lock). It exits 0 once `body` returns; its standard error goes to a pipe
// read here. Fork only while this process runs no other thread. Killed and collected in
// the destructor if still running.
class ForkedChild {
public:
    explicit ForkedChild(const std::function<void()>& body);
    ~ForkedChild();
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status (128 + the signal's number when a signal ended it) once the child
    // has ended within `timeout` seconds, polled.
    std::optional<int> waitForExit(double timeout);
    // All it wrote to standard error; call once it has ended.
    std::string standardError();

private:
    pid_t pid_ = -1;
    int errorPipe_ = -1;
    std::optional<int> status_;
};

}  // namespace velmora::test
