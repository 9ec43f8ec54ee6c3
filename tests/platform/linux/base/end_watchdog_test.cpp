#include "platform/linux/base/end_watchdog.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "support/forked_child.hpp"

namespace velmora::linux_platform {
namespace {

using test::ForkedChild;

constexpr double kPatience = 10;  // s: the bounded wait for a child to end

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The watchdog ends the process it runs in: each end is a child's of its own.
TEST(EndWatchdog, EndThatHangsIsCutShortAtItsTimeWithTheFirstAsksStatus) {
    const auto start = std::chrono::steady_clock::now();
    ForkedChild child([] {
        EndWatchdog::install();
        EndWatchdog::ask(3);
        EndWatchdog::ask(5);
        std::fprintf(stderr, "%.1f s left\n", EndWatchdog::secondsLeft().value_or(-1));
        for (;;) pause();  // a library that never returns
    });
    EXPECT_EQ(child.waitForExit(kPatience), 3);
    const double seconds = secondsSince(start);
    EXPECT_GE(seconds, EndWatchdog::kCutAfter);
    EXPECT_LT(seconds, 2.0);
    EXPECT_EQ(child.standardError(), "1.5 s left\nvelmora: cut the end short: it did not finish within 1.5 s\n");
}

TEST(EndWatchdog, CutNowEndsAtOnceSayingWhy) {
    const auto start = std::chrono::steady_clock::now();
    ForkedChild child([] {
        EndWatchdog::install();
        EndWatchdog::ask(4);
        EndWatchdog::cutNow("the pointer thread did not answer");
    });
    EXPECT_EQ(child.waitForExit(kPatience), 4);
    EXPECT_LT(secondsSince(start), EndWatchdog::kCutAfter);
    EXPECT_EQ(child.standardError(), "velmora: cut the end short: the pointer thread did not answer\n");
}

// The X server gone at logout while the program writes to it: the write fails and the
// lost display's orderly end follows; SIGPIPE would end the process with no end at all.
TEST(EndWatchdog, WriteToAGonePeerFailsInsteadOfEndingTheProcess) {
    ForkedChild child([] {
        EndWatchdog::install();
        int ends[2];
        if (pipe(ends) != 0) _exit(2);
        close(ends[0]);
        const bool failed = write(ends[1], "x", 1) == -1 && errno == EPIPE;
        _exit(failed ? 0 : 1);
    });
    EXPECT_EQ(child.waitForExit(kPatience), 0);
}

TEST(EndWatchdog, NothingCountsBeforeAnEndIsAsked) {
    EXPECT_EQ(EndWatchdog::secondsLeft(), std::nullopt);
    EXPECT_EQ(EndWatchdog::status(), 0);
}

}  // namespace
}  // namespace velmora::linux_platform
