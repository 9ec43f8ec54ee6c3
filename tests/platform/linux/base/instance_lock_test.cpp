#include "platform/linux/base/instance_lock.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/forked_child.hpp"

namespace velmora::linux_platform {
namespace {

using test::ForkedChild;

constexpr double kPatience = 10;  // s

class InstanceLockTest : public ::testing::Test {
protected:
    InstanceLockTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-lock-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
    }
    ~InstanceLockTest() override { std::filesystem::remove_all(folder_); }

    InstanceLock::Result take() {
        InstanceLock::Result result;
        InstanceLock::take(folder_.string(), result);
        return result;
    }
    std::string lockFile() const {
        std::ifstream in(folder_ / "velmora.lock");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path folder_;
};

// What a copy that ended (killed, crashed, or hung and then killed at logout) leaves
// behind is a file naming a process that no longer runs: no obstacle to the next start.
TEST_F(InstanceLockTest, FileLeftByACopyThatEndedDoesNotBlockTheNextStart) {
    std::string folder = folder_.string();
    ForkedChild ended([folder] {
        InstanceLock::Result result;
        const InstanceLock lock = InstanceLock::take(folder, result);
        if (!result.acquired) _exit(1);
        _exit(0);  // without a word to the lock
    });
    ASSERT_EQ(ended.waitForExit(kPatience), 0);
    ASSERT_EQ(lockFile(), std::to_string(ended.pid()) + "\n");

    EXPECT_TRUE(take().acquired);
    EXPECT_EQ(lockFile(), std::to_string(getpid()) + "\n");
}

// The lock is the running copy's, not the file's: refused while it runs, free once it is gone.
TEST_F(InstanceLockTest, CopyThatRunsHoldsItAndIsNamedUntilItEnds) {
    std::string folder = folder_.string();
    ForkedChild running([folder] {
        InstanceLock::Result result;
        const InstanceLock lock = InstanceLock::take(folder, result);
        for (;;) pause();
    });
    const std::string named = std::to_string(running.pid()) + "\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
    while (lockFile() != named && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(lockFile(), named);
    const InstanceLock::Result refused = take();
    EXPECT_FALSE(refused.acquired);
    EXPECT_EQ(refused.holder, running.pid());

    kill(running.pid(), SIGKILL);
    ASSERT_EQ(running.waitForExit(kPatience), 128 + SIGKILL);
    EXPECT_TRUE(take().acquired);
}

}  // namespace
}  // namespace velmora::linux_platform
