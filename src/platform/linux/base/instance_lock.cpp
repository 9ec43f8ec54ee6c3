/*
 * Takes a non-blocking exclusive flock on a file and writes the process id into it, so that a
 * second copy can say who holds it. The returned object owns the descriptor, and with it the lock;
 * -1 means it holds none.
 */
#include "platform/linux/base/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace velmora::linux_platform {
namespace {

constexpr const char* kLockName = "velmora.lock";

std::optional<pid_t> readHolder(int fd) {
    char text[32] = {};
    // Reading one byte less than the zeroed buffer keeps the text terminated for strtol. "4711\n"
    // gives 4711; an empty file, as before the holder has written its id, gives nothing.
    const ssize_t length = pread(fd, text, sizeof text - 1, 0);
    if (length <= 0) return std::nullopt;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    if (end == text || pid <= 0) return std::nullopt;
    return static_cast<pid_t>(pid);
}

}  // namespace

InstanceLock InstanceLock::take(const std::string& runtimeDirectory, Result& result) {
    result = {};
    std::string directory = runtimeDirectory;
    if (directory.empty()) {
        const char* fromEnvironment = std::getenv("XDG_RUNTIME_DIR");
        if (fromEnvironment) directory = fromEnvironment;
    }
    // Set before the first early return: only a lock held elsewhere turns it false, so other
    // failures let the run go on.
    result.acquired = true;
    if (directory.empty()) return InstanceLock(-1);
    // The runtime folder is the user's own; no link is followed out of it.
    const std::string path = directory + "/" + kLockName;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return InstanceLock(-1);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            result.acquired = false;
            result.holder = readHolder(fd);
        }
        close(fd);
        return InstanceLock(-1);
    }
    // Written only once the lock is held, so a losing copy cannot wipe the holder's id.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // The lock holds all the same; a second copy just cannot name this one.
    }
    return InstanceLock(fd);
}

// Without the -1, the moved-from object's destructor would close the descriptor and drop the lock.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace velmora::linux_platform
