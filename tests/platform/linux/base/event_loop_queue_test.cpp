/*
 * Runs a real EventLoopQueue and checks what its tasks, repeating timers and descriptor sources
 * see on the queue's thread. Tests post work, block on a promise that the work fulfils, and then
 * read the results. The captured variables have no lock of their own: they are written on the
 * queue, and the promise, or a later onQueue() round trip, orders those writes before the test's
 * reads. Timer tests compare deadlines by their place on the grid first + k * interval, so a
 * loaded machine may skip grid points without failing them.
 */
#include "platform/linux/base/event_loop_queue.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/base/monotonic_clock.hpp"

namespace velmora::linux_platform {
namespace {

// Real threads: waits are bounded polls, generous enough for a loaded machine.
constexpr auto kPatience = std::chrono::seconds(20);

// Seconds, on the same scale as firingDeadline(), so the tests can compare the two directly.
double now() { return MonotonicClock{}.now(); }

// The bound turns a queue that stopped into a failed test instead of a hang. ASSERT_EQ needs a
// function returning void, and on failure it returns from this helper, not from the calling test.
void waitFor(std::future<void>& done) {
    ASSERT_EQ(done.wait_for(kPatience), std::future_status::ready) << "the queue went quiet";
}

// Runs work on the queue and returns once it has run.
void onQueue(EventLoopQueue& queue, std::function<void()> work) {
    // Fulfilling the promise makes what work wrote visible to the caller. As tasks run in
    // submission order, a call with an empty work is also a barrier: the tasks posted before it
    // have run when it returns.
    std::promise<void> ran;
    std::future<void> done = ran.get_future();
    queue.post([&] {
        work();
        ran.set_value();
    });
    waitFor(done);
}

// Index of a deadline on the grid first + k * interval; fails if it lies off the grid.
std::int64_t gridIndex(double deadline, double first, double interval) {
    // With first 10.0 and interval 0.005, a deadline of 10.015 gives k = 3, while 10.017 gives 3.4
    // and fails. The tolerance is a fraction of one interval and leaves room for rounding in the
    // doubles, not for a late deadline.
    const double k = (deadline - first) / interval;
    EXPECT_NEAR(k, std::round(k), 1e-5) << "deadline off the grid";
    return std::llround(k);
}

TEST(EventLoopQueue, TasksFromSeveralThreadsRunInSubmissionOrderOnOneThread) {
    constexpr int kThreads = 4;
    constexpr int kTasksEach = 500;
    std::mutex submitting;
    int submitted = 0;
    std::vector<int> order;  // written on the queue only
    std::vector<std::thread::id> ranOn;
    EventLoopQueue queue;  // declared last: it stops before what its tasks touch goes

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < kTasksEach; ++i) {
                // Numbering and posting under one lock makes the numbers the submission order.
                const std::scoped_lock lock(submitting);
                // n is copied while the lock is held. Reading submitted when the task runs would
                // yield whatever count the posters had reached by then.
                queue.post([&order, &ranOn, n = submitted++] {
                    order.push_back(n);
                    ranOn.push_back(std::this_thread::get_id());
                });
            }
        });
    }
    for (auto& poster : posters) poster.join();
    // The posters are joined, so this empty task is the last one in the queue; after it, order and
    // ranOn are complete and can be read here.
    onQueue(queue, [] {});

    std::vector<int> expected(kThreads * kTasksEach);
    for (int i = 0; i < kThreads * kTasksEach; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(order, expected);
    ASSERT_FALSE(ranOn.empty());
    EXPECT_NE(ranOn.front(), std::this_thread::get_id());
    for (const auto& id : ranOn) EXPECT_EQ(id, ranOn.front());
}

TEST(EventLoopQueue, RunsOnANamedThreadWithTheSmallestTimerSlack) {
    std::string name;
    int slack = 0;
    EventLoopQueue queue;
    onQueue(queue, [&] {
        // Both prctl calls report on the calling thread, so they have to run inside a task. The
        // kernel writes at most 16 bytes, terminator included.
        char buffer[17] = {};
        prctl(PR_GET_NAME, buffer);
        name = buffer;
        slack = prctl(PR_GET_TIMERSLACK);
    });
    EXPECT_EQ(name, "velmora-recv");
    // In nanoseconds. 1 is the smallest slack a thread can have, because setting 0 restores its
    // default.
    EXPECT_EQ(slack, 1);
}

// One call of a timer's handler: the grid deadline it answered and the time it ran, both in
// seconds.
struct Fire {
    double deadline;
    double at;
};

TEST(EventLoopQueue, TimerDeadlinesLieOnAGridThatStartsWhenTheTimerStarts) {
    constexpr double kInterval = 1.0 / 240;  // s
    constexpr std::size_t kFires = 120;
    std::vector<Fire> fires;
    double before = 0;
    double after = 0;
    std::promise<void> enough;
    std::future<void> done = enough.get_future();
    EventLoopQueue queue;
    queue.post([&] {
        // before and after bracket the start of the timer. The first deadline must fall between
        // them, so the grid begins at the start itself and not one interval later.
        before = now();
        queue.startRepeatingTimer(kInterval, 200e-6, [&](std::int64_t) {
            // The 120th fire fulfils the promise, after which the test thread reads fires. A
            // further call must leave before it appends to the vector or calls set_value() a
            // second time, which would throw.
            if (fires.size() == kFires) return false;
            fires.push_back({queue.firingDeadline(), now()});
            if (fires.size() == kFires) enough.set_value();
            return true;
        });
        after = now();
    });
    waitFor(done);

    const double first = fires.front().deadline;
    EXPECT_GE(first, before);
    EXPECT_LE(first, after);
    // The first fire has index 0, so -1 lets it pass. Indices must grow, but not by exactly one: a
    // late loop may skip grid points.
    std::int64_t previous = -1;
    for (const Fire& fire : fires) {
        const std::int64_t k = gridIndex(fire.deadline, first, kInterval);
        EXPECT_GT(k, previous) << "a deadline answered twice or out of order";
        EXPECT_GE(fire.at, fire.deadline) << "fired before its deadline";
        previous = k;
    }
}

TEST(EventLoopQueue, DeadlinesMissedWhileBusyCoalesceIntoOneLateFire) {
    constexpr double kInterval = 0.01;  // s
    constexpr std::size_t kBusyFire = 3;
    std::vector<Fire> fires;
    double busyUntil = 0;
    std::promise<void> enough;
    std::future<void> done = enough.get_future();
    EventLoopQueue queue;
    queue.post([&] {
        queue.startRepeatingTimer(kInterval, 200e-6, [&](std::int64_t) {
            if (fires.size() == kBusyFire + 3) return false;
            fires.push_back({queue.firingDeadline(), now()});
            if (fires.size() == kBusyFire) {
                // Spins on the queue's thread during the third fire. At 10 ms per interval this
                // takes 35 ms: if the fire ran on time at 20 ms, the deadlines at 30, 40 and 50 ms
                // pass before it ends at 55 ms.
                busyUntil = now() + 3.5 * kInterval;
                while (now() < busyUntil) {
                }
            }
            if (fires.size() == kBusyFire + 3) enough.set_value();
            return true;
        });
    });
    waitFor(done);

    const double first = fires.front().deadline;
    for (const Fire& fire : fires) gridIndex(fire.deadline, first, kInterval);
    const double busyDeadline = fires[kBusyFire - 1].deadline;
    // At least three deadlines passed while the handler was busy; one fire answers them.
    std::size_t answering = 0;
    for (const Fire& fire : fires)
        if (fire.deadline > busyDeadline && fire.deadline <= busyUntil) ++answering;
    EXPECT_EQ(answering, 1u);
    // Entry 2 is the busy fire and entry 3 the late one, which can't run until the busy handler
    // has returned. Entry 4 is back to a deadline that was still ahead at that moment.
    EXPECT_GE(fires[kBusyFire].at, busyUntil);
    EXPECT_GT(fires[kBusyFire + 1].deadline, busyUntil);
}

TEST(EventLoopQueue, SleepingTimerStaysSilentThenWakesOnItsGridAndTellsTheDeadlinesItSlept) {
    constexpr double kInterval = 0.005;  // s
    constexpr std::size_t kBeforeSleep = 3;
    constexpr std::size_t kAfterWake = 6;
    std::vector<Fire> fires;
    std::vector<std::int64_t> slept;
    bool asleep = false;
    double wokeAt = 0;
    std::promise<void> enough;
    std::future<void> done = enough.get_future();
    EventLoopQueue queue;
    queue.post([&] {
        // The handler's argument is the number of grid deadlines the timer slept through before
        // this fire. The returned reference is kept for the second timer, which uses it while this
        // one sleeps.
        GridTimer& sleeper = queue.startRepeatingTimer(kInterval, 200e-6, [&](std::int64_t s) {
            fires.push_back({queue.firingDeadline(), now()});
            slept.push_back(s);
            // True in the third fire alone, where the false result puts the timer to sleep. After
            // the wake it is false again, and the ninth fire ends the timer through the size
            // check.
            asleep = fires.size() == kBeforeSleep;
            if (fires.size() == kBeforeSleep + kAfterWake) enough.set_value();
            return !asleep && fires.size() < kBeforeSleep + kAfterWake;
        });
        // A second, slower timer on the same loop wakes the first one.
        queue.startRepeatingTimer(10 * kInterval, 200e-6, [&](std::int64_t) {
            // Keeps ticking until the sleeper has gone quiet, wakes it once and then stops. Both
            // handlers run on the queue's thread, so asleep needs no lock.
            if (!asleep) return true;
            wokeAt = now();
            sleeper.wake();
            return false;
        });
    });
    waitFor(done);

    ASSERT_EQ(fires.size(), kBeforeSleep + kAfterWake);
    const double first = fires.front().deadline;
    const std::int64_t lastBefore = gridIndex(fires[kBeforeSleep - 1].deadline, first, kInterval);
    const std::int64_t firstAfter = gridIndex(fires[kBeforeSleep].deadline, first, kInterval);
    EXPECT_GT(fires[kBeforeSleep].deadline, wokeAt) << "the sleeper fired while asleep";
    // The wake does not restart the grid: the next fire is at the first grid point after it, hence
    // at most one interval away. The 1e-9 absorbs rounding.
    EXPECT_LE(fires[kBeforeSleep].deadline, wokeAt + kInterval + 1e-9);
    // If the last fire before the sleep has index 2 and the first after it has index 11, indices 3
    // to 10 were slept through: 11 - 2 - 1 = 8.
    EXPECT_EQ(slept[kBeforeSleep], firstAfter - lastBefore - 1);
    std::int64_t previous = -1;
    for (std::size_t i = 0; i < fires.size(); ++i) {
        const std::int64_t k = gridIndex(fires[i].deadline, first, kInterval);
        EXPECT_GT(k, previous);
        EXPECT_GE(fires[i].at, fires[i].deadline) << "fired before its deadline";
        // Deadlines skipped because the loop was late are not counted as slept, so the other fires
        // must report 0 even where their indices jump.
        if (i != kBeforeSleep) {
            EXPECT_EQ(slept[i], 0) << "fire " << i;
        }
        previous = k;
    }
}

TEST(EventLoopQueue, TimerOverdueBeyondItsLeewayRunsBeforeTheRestOfTheTasks) {
    constexpr double kInterval = 0.05;  // s
    std::vector<std::string> log;
    double firstDeadline = 0;
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    EventLoopQueue queue;
    queue.post([&] {
        // With a leeway of 0 the timer is overdue as soon as its deadline has passed.
        queue.startRepeatingTimer(kInterval, 0, [&](std::int64_t) {
            if (log.empty()) firstDeadline = queue.firingDeadline();
            // The expected log has four entries. The timer goes on ticking after "b", and without
            // this cap those ticks would spoil the comparison.
            if (log.size() < 4) log.push_back("tick");
            return true;
        });
        // Queued together, so they run in one batch unless the timer cuts in.
        queue.post([&] {
            log.push_back("a");
            // Holds the queue until the second deadline, 0.05 s after the first, has passed. The
            // timer is then overdue when this task ends and must run before "b".
            while (now() < firstDeadline + kInterval) {
            }
        });
        queue.post([&] {
            log.push_back("b");
            finished.set_value();
        });
    });
    waitFor(done);

    // Compared on the queue because the timer is still running there and its handler reads log.
    onQueue(queue,
            [&] { EXPECT_EQ(log, (std::vector<std::string>{"tick", "a", "tick", "b"})); });
}

// An eventfd the test can make readable, as the source's descriptor.
class Signal {
public:
    // Nonblocking, so that clear() on a counter of zero returns at once instead of stalling the
    // queue's thread.
    Signal() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~Signal() { close(fd_); }
    // A copy would close the same descriptor twice.
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    int fd() const { return fd_; }
    void raise() { eventfd_write(fd_, 1); }
    // Reading resets the counter to zero, which makes the descriptor quiet again however often it
    // was raised.
    void clear() {
        eventfd_t ignored = 0;
        eventfd_read(fd_, &ignored);
    }

private:
    int fd_;
};

TEST(EventLoopQueue, SourceIsCalledWhenItsDescriptorBecomesReadable) {
    Signal signal;
    std::vector<short> calls;  // revents, written on the queue
    std::promise<void> called;
    std::future<void> done = called.get_future();
    EventLoopQueue queue;
    onQueue(queue, [&] {
        // The first callable tells what to poll for, here without a deadline; the second receives
        // the resulting revents.
        queue.addSource([&] { return PollRequest{signal.fd(), POLLIN, std::nullopt}; },
                        [&](short revents) {
                            // poll() reports a descriptor for as long as it is readable. Without
                            // this read the source would be called again, and the count of one
                            // checked below would not hold.
                            signal.clear();
                            calls.push_back(revents);
                            if (calls.size() == 1) called.set_value();
                        });
    });
    // A few rounds of the loop with the descriptor quiet: no call.
    for (int i = 0; i < 3; ++i) onQueue(queue, [] {});
    onQueue(queue, [&] { EXPECT_TRUE(calls.empty()); });

    signal.raise();
    waitFor(done);
    onQueue(queue, [&] {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls.front() & POLLIN);
    });
}

TEST(EventLoopQueue, SourceIsCalledWhenItsDeadlinePassesThoughItsDescriptorStaysQuiet) {
    Signal quiet;
    const double deadline = now() + 0.02;
    std::optional<double> calledAt;
    // Differs from the 0 expected when the deadline alone causes the call and poll() reported no
    // events.
    short seen = -1;
    std::promise<void> called;
    std::future<void> done = called.get_future();
    EventLoopQueue queue;
    onQueue(queue, [&] {
        queue.addSource(
            [&] {
                // Once the call has been made the deadline is dropped, so that a time already past
                // is not requested again.
                return PollRequest{quiet.fd(), POLLIN,
                                   calledAt ? std::nullopt : std::optional<double>(deadline)};
            },
            [&](short revents) {
                if (calledAt) return;
                calledAt = now();
                seen = revents;
                called.set_value();
            });
    });
    waitFor(done);

    onQueue(queue, [&] {
        EXPECT_EQ(seen, 0);
        EXPECT_GE(*calledAt, deadline);
    });
}

TEST(EventLoopQueue, ThrowingTasksAndHandlersAreReportedOnceAndTheLoopGoesOn) {
    // Failures are remembered for the whole process: fresh texts for each repetition.
    static int repetition = 0;
    const std::string taskFailure = "task failure " + std::to_string(++repetition);
    const std::string handlerFailure = "handler failure " + std::to_string(repetition);
    int ticks = 0;
    std::promise<void> ticked;
    std::future<void> threeTicks = ticked.get_future();
    EventLoopQueue queue;
    testing::internal::CaptureStderr();
    // The same text is thrown twice, yet one report is expected.
    queue.post([&] { throw std::runtime_error(taskFailure); });
    queue.post([&] { throw std::runtime_error(taskFailure); });
    queue.post([&] {
        // The body has no return statement, so without the explicit bool the lambda would be
        // deduced to return void. Reaching the third tick shows that a throw does not stop the
        // timer.
        queue.startRepeatingTimer(0.005, 200e-6, [&](std::int64_t) -> bool {
            if (++ticks == 3) ticked.set_value();
            throw std::runtime_error(handlerFailure);
        });
    });
    waitFor(threeTicks);
    bool ran = false;
    onQueue(queue, [&] { ran = true; });
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(ran);
    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (auto at = errors.find(text); at != std::string::npos; at = errors.find(text, at + 1))
            ++n;
        return n;
    };
    // The newline marks the end of the text: without it "task failure 1" would also be found
    // inside "task failure 10".
    EXPECT_EQ(count(taskFailure + "\n"), 1u) << errors;
    EXPECT_EQ(count(handlerFailure + "\n"), 1u) << errors;
}

}  // namespace
}  // namespace velmora::linux_platform
