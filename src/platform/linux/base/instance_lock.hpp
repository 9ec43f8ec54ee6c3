#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace velmora::linux_platform {

// One copy of the program per user session: an exclusive flock on a file in
// $XDG_RUNTIME_DIR that holds the owner's process id. The kernel drops the lock when
// the process ends, however it ends. Main thread.
class InstanceLock {
public:
    struct Result {
        bool acquired = false;
        std::optional<pid_t> holder;  // when another copy holds it and said who it is
    };

    // Takes the lock in `runtimeDirectory` ($XDG_RUNTIME_DIR when empty). Where there is
    // no runtime folder, or the file cannot be made, the run goes on unlocked.
    static InstanceLock take(const std::string& runtimeDirectory, Result& result);
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace velmora::linux_platform
