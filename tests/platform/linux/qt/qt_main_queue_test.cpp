/*
 * Checks that QtMainQueue runs posted and delayed work on the main thread, in order, and only
 * while the queue exists. One QCoreApplication serves the whole suite, and posted work runs when
 * serveUntil() processes its events. A test therefore posts first, then serves until a condition
 * set by the work itself holds. The closures write to the test's locals, which stay alive until
 * serving is over.
 */
#include "platform/linux/qt/qt_main_queue.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora::linux_platform {
namespace {

class QtMainQueueTest : public testing::Test {
protected:
    static void SetUpTestSuite() { application = std::make_unique<QCoreApplication>(argc, argv); }
    static void TearDownTestSuite() { application.reset(); }

    // Serves the main loop until done() holds, for a few seconds at most.
    template <typename Done>
    static bool serveUntil(Done done) {
        // The condition is tested before the deadline and before events are processed, so one that
        // already holds succeeds without running anything. Each pass handles events for at most
        // about 20 ms, then looks again.
        QDeadlineTimer patience(std::chrono::seconds(10));
        while (!done()) {
            if (patience.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

private:
    // QCoreApplication keeps a reference to argc and the argv pointer, so both must outlive it;
    // static storage ensures that.
    static inline int argc = 1;
    static inline char name[] = "qt_main_queue_test";
    static inline char* argv[] = {name, nullptr};
    static inline std::unique_ptr<QCoreApplication> application;
};

TEST_F(QtMainQueueTest, WorkFromSeveralThreadsRunsOnTheMainThreadInSubmissionOrder) {
    constexpr int kThreads = 4;
    constexpr int kWorkEach = 250;
    QtMainQueue queue;
    std::mutex submitting;
    int submitted = 0;
    // Written without a lock: work is expected on the main thread only, and this thread reads it
    // between rounds of events.
    std::vector<int> order;
    bool offMainThread = false;
    const auto mainThread = std::this_thread::get_id();

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < kWorkEach; ++i) {
                // Numbering and posting under one lock makes the numbers the submission order.
                const std::scoped_lock lock(submitting);
                queue.post([&, n = submitted++] {
                    order.push_back(n);
                    offMainThread |= std::this_thread::get_id() != mainThread;
                });
            }
        });
    }
    // The posters finish before any event is served, so all 1000 items wait in the queue and
    // posting cannot depend on a running loop.
    for (auto& poster : posters) poster.join();
    ASSERT_TRUE(serveUntil([&] { return order.size() == kThreads * kWorkEach; }));

    std::vector<int> expected(kThreads * kWorkEach);
    for (int i = 0; i < kThreads * kWorkEach; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(offMainThread);
}

TEST_F(QtMainQueueTest, DelayedWorkRunsInDeadlineOrderUnlessCancelled) {
    QtMainQueue queue;
    std::vector<std::string> ran;
    queue.postAfter(0.04, [&] { ran.push_back("late"); });
    const CancelToken cancelled = queue.postAfter(0.02, [&] { ran.push_back("cancelled"); });
    queue.postAfter(0.01, [&] { ran.push_back("early"); });
    // Cancelling a second time has to be harmless.
    cancelled.cancel();
    cancelled.cancel();

    // The last item is due at 0.04 s, after the cancelled one's 0.02 s, so a failed cancel would
    // have shown up in the list by then.
    ASSERT_TRUE(serveUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"early", "late"}));
}

TEST_F(QtMainQueueTest, ThrowingWorkDoesNotStopLaterWork) {
    // Failures are remembered for the whole process: fresh texts for each repetition.
    static int repetition = 0;
    const std::string failure = "posted failure " + std::to_string(++repetition);
    const std::string delayedFailure = "delayed failure " + std::to_string(repetition);
    QtMainQueue queue;
    bool later = false;
    bool delayedLater = false;
    // Each throwing item comes ahead of a harmless one of its kind, so the flags show that the
    // queue went on after both failures.
    queue.post([&] { throw std::runtime_error(failure); });
    queue.post([&] { later = true; });
    queue.postAfter(0, [&] { throw std::runtime_error(delayedFailure); });
    queue.postAfter(0.01, [&] { delayedLater = true; });

    testing::internal::CaptureStderr();
    // The result is kept and checked only after the capture has ended, so that the captured text
    // is fetched even when serving times out.
    const bool served = serveUntil([&] { return later && delayedLater; });
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(served);
    EXPECT_NE(errors.find(failure + "\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find(delayedFailure + "\n"), std::string::npos) << errors;
}

TEST_F(QtMainQueueTest, WorkPendingWhenTheQueueGoesNeverRuns) {
    bool ran = false;
    {
        QtMainQueue queue;
        queue.post([&] { ran = true; });
        // Covers both ways in: plain and delayed work must each be dropped with the queue.
        queue.postAfter(0, [&] { ran = true; });
    }
    // A marker on another queue, due 0.02 s later, gives the dropped work ample time to run if it
    // were still pending. Without it the test could pass simply by checking too early.
    bool marker = false;
    QtMainQueue other;
    other.postAfter(0.02, [&] { marker = true; });
    ASSERT_TRUE(serveUntil([&] { return marker; }));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace velmora::linux_platform
