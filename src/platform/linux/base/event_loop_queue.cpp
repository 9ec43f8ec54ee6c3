#include "platform/linux/base/event_loop_queue.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/base/failure_report.hpp"

namespace velmora::linux_platform {
namespace {

using Nanoseconds = std::int64_t;  // CLOCK_MONOTONIC
constexpr Nanoseconds kNanosecondsPerSecond = 1'000'000'000;
constexpr char kThreadName[] = "velmora-recv";
// How far the kernel's rounded period may fall behind the grid before it is re-armed.
constexpr long double kMaxDrift = 1000;  // ns

Nanoseconds monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanoseconds{ts.tv_sec} * kNanosecondsPerSecond + ts.tv_nsec;
}

timespec toTimespec(Nanoseconds ns) {
    return {static_cast<time_t>(ns / kNanosecondsPerSecond),
            static_cast<long>(ns % kNanosecondsPerSecond)};
}

// A source's deadline in nanoseconds, rounded up so that reaching it means the
// deadline in seconds has passed. Deadlines too far away to represent count as none.
std::optional<Nanoseconds> toNanoseconds(std::optional<double> seconds) {
    if (!seconds) return std::nullopt;
    const double ns = std::ceil(*seconds * static_cast<double>(kNanosecondsPerSecond));
    if (!(ns < 9e18)) return std::nullopt;  // also NaN and +inf
    return ns <= 0 ? Nanoseconds{0} : static_cast<Nanoseconds>(ns);
}

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd, const char* what) : fd_(fd) {
        if (fd_ < 0) throwErrno(what);
    }
    ~FileDescriptor() { ::close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

struct EventLoopQueue::State {
    struct Timer final : GridTimer {
        FileDescriptor fd{timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC),
                          "timerfd_create"};
        Nanoseconds first = 0;
        long double interval = 0;  // ns, unrounded so that deadlines stay on the grid
        // The kernel's period, rounded up so that its expiries never come before the
        // grid's deadlines; they fall behind by at most kMaxDrift before a re-arm.
        Nanoseconds period = 0;
        Nanoseconds leeway = 0;
        std::uint64_t next = 0;     // index of the earliest deadline not yet answered
        std::uint64_t armedAt = 0;  // index of the deadline the kernel's period started at
        TimerHandler handler;
        bool asleep = false;
        std::int64_t slept = 0;  // deadlines passed while asleep, told at the next fire

        Nanoseconds deadline(std::uint64_t index) const {
            return first + std::llround(static_cast<long double>(index) * interval);
        }
        // The index of the first deadline after now.
        std::uint64_t after(Nanoseconds now) const {
            auto index = static_cast<std::uint64_t>(
                             std::floor(static_cast<long double>(now - first) / interval)) +
                         1;
            while (deadline(index) <= now) ++index;
            return index;
        }
        // Periodic from the next deadline on: while awake, a tick costs one read of the
        // expiry count instead of a re-arm.
        void arm() {
            armedAt = next;
            set({toTimespec(period), toTimespec(deadline(next))});
        }
        bool drifted() const {
            const long double drift =
                static_cast<long double>(next - armedAt) * (static_cast<long double>(period) - interval);
            return drift > kMaxDrift;
        }
        void disarm() const { set({}); }
        void set(const itimerspec& when) const {
            if (timerfd_settime(fd.get(), TFD_TIMER_ABSTIME, &when, nullptr) != 0)
                throwErrno("timerfd_settime");
        }
        // Clears the expiry count so that poll sleeps again; the grid index comes from
        // the clock, which also covers a fire answered before the kernel counted it.
        void takeExpiries() const {
            std::uint64_t expiries = 0;
            if (::read(fd.get(), &expiries, sizeof expiries) < 0 && errno != EAGAIN)
                throwErrno("timerfd read");
        }
        void wake() override {
            if (!asleep) return;
            asleep = false;
            const std::uint64_t index = after(monotonicNow());
            slept = static_cast<std::int64_t>(index - next);
            next = index;
            runGuarded("velmora-recv: the repeating timer", [&] { arm(); });
        }
    };
    struct Source {
        std::function<PollRequest()> prepare;
        std::function<void(short)> ready;
        std::optional<Nanoseconds> deadline;  // from the latest prepare
    };

    void run();
    void runTasks();
    bool timerOverdue(Nanoseconds now) const;
    void pollOnce();
    void fire(Timer& timer, Nanoseconds now);

    FileDescriptor wake{eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC), "eventfd"};

    std::mutex mutex;
    std::deque<std::function<void()>> posted;  // guarded by mutex
    bool stopping = false;                     // guarded by mutex

    // The queue thread's own.
    std::deque<std::function<void()>> running;
    // Pointers stay put while a handler adds a timer or a source.
    std::vector<std::unique_ptr<Timer>> timers;
    std::vector<std::unique_ptr<Source>> sources;
    std::vector<pollfd> pollFds;
    Nanoseconds firing = 0;

    std::thread thread;
};

EventLoopQueue::EventLoopQueue() : state_(std::make_unique<State>()) {
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

EventLoopQueue::~EventLoopQueue() {
    {
        const std::scoped_lock lock(state_->mutex);
        state_->stopping = true;
    }
    eventfd_write(state_->wake.get(), 1);
    state_->thread.join();
}

void EventLoopQueue::post(std::function<void()> task) {
    bool wasEmpty = false;
    {
        const std::scoped_lock lock(state_->mutex);
        wasEmpty = state_->posted.empty();
        state_->posted.push_back(std::move(task));
    }
    // The loop takes the whole list at once, so only the first task needs to wake it.
    if (wasEmpty) eventfd_write(state_->wake.get(), 1);
}

GridTimer& EventLoopQueue::startRepeatingTimer(double interval, double leeway, TimerHandler handler) {
    if (!(interval > 0) || !std::isfinite(interval))
        throw std::invalid_argument("a repeating timer needs a positive interval");
    auto timer = std::make_unique<State::Timer>();
    timer->interval = static_cast<long double>(interval) * kNanosecondsPerSecond;
    timer->period = std::max<Nanoseconds>(1, static_cast<Nanoseconds>(std::ceil(timer->interval)));
    timer->leeway = leeway > 0 ? std::llround(leeway * kNanosecondsPerSecond) : 0;
    timer->handler = std::move(handler);
    timer->first = monotonicNow();
    timer->arm();
    return *state_->timers.emplace_back(std::move(timer));
}

void EventLoopQueue::addSource(std::function<PollRequest()> prepare,
                               std::function<void(short revents)> ready) {
    state_->sources.push_back(
        std::make_unique<State::Source>(State::Source{std::move(prepare), std::move(ready), {}}));
}

double EventLoopQueue::firingDeadline() const {
    return static_cast<double>(state_->firing) / static_cast<double>(kNanosecondsPerSecond);
}

void EventLoopQueue::State::run() {
    prctl(PR_SET_NAME, kThreadName);
    // poll timeouts of the sources are otherwise stretched by up to 50 us.
    prctl(PR_SET_TIMERSLACK, 1UL);
    for (;;) {
        {
            const std::scoped_lock lock(mutex);
            if (stopping) return;
            if (running.empty()) running.swap(posted);
        }
        runTasks();
        pollOnce();
    }
}

void EventLoopQueue::State::runTasks() {
    while (!running.empty()) {
        const std::function<void()> task = std::move(running.front());
        running.pop_front();
        runGuarded("velmora-recv: a task", task);
        // The rest of the batch waits while a timer is due beyond its leeway.
        if (timerOverdue(monotonicNow())) return;
    }
}

bool EventLoopQueue::State::timerOverdue(Nanoseconds now) const {
    for (const auto& timer : timers)
        if (!timer->asleep && now >= timer->deadline(timer->next) + timer->leeway) return true;
    return false;
}

void EventLoopQueue::State::pollOnce() {
    // Timers or sources added by the handlers below wait for the next round.
    const std::size_t timerCount = timers.size();
    const std::size_t sourceCount = sources.size();

    pollFds.clear();
    pollFds.push_back({wake.get(), POLLIN, 0});
    for (std::size_t i = 0; i < timerCount; ++i) pollFds.push_back({timers[i]->fd.get(), POLLIN, 0});
    std::optional<Nanoseconds> earliest;
    for (std::size_t i = 0; i < sourceCount; ++i) {
        Source& source = *sources[i];
        PollRequest request;
        runGuarded("velmora-recv: an event source", [&] { request = source.prepare(); });
        source.deadline = toNanoseconds(request.deadline);
        if (source.deadline && (!earliest || *source.deadline < *earliest)) earliest = source.deadline;
        pollFds.push_back({request.fd, request.events, 0});
    }

    timespec timeout{};
    const timespec* timeoutPointer = &timeout;  // zero: only look
    if (running.empty()) {
        if (earliest) {
            const Nanoseconds remaining = *earliest - monotonicNow();
            if (remaining > 0) timeout = toTimespec(remaining);
        } else {
            timeoutPointer = nullptr;
        }
    }
    if (ppoll(pollFds.data(), pollFds.size(), timeoutPointer, nullptr) < 0) {
        if (errno != EINTR)
            reportFailureOnce("velmora-recv: poll",
                              std::system_category().message(errno));
        return;
    }

    if (pollFds[0].revents & POLLIN) {
        eventfd_t ignored = 0;
        eventfd_read(wake.get(), &ignored);
    }
    for (std::size_t i = 0; i < timerCount; ++i) {
        Timer& timer = *timers[i];
        // Go by the clock, not by readiness, so a fire never comes before its deadline
        // and one found overdue between tasks is answered now.
        if (pollFds[1 + i].revents & POLLIN)
            runGuarded("velmora-recv: the repeating timer", [&] { timer.takeExpiries(); });
        const Nanoseconds now = monotonicNow();
        if (!timer.asleep && now >= timer.deadline(timer.next)) fire(timer, now);
    }
    for (std::size_t i = 0; i < sourceCount; ++i) {
        Source& source = *sources[i];
        const short revents = pollFds[1 + timerCount + i].revents;
        if (revents != 0 || (source.deadline && monotonicNow() >= *source.deadline))
            runGuarded("velmora-recv: an event source", [&] { source.ready(revents); });
    }
}

void EventLoopQueue::State::fire(Timer& timer, Nanoseconds now) {
    firing = timer.deadline(timer.next);
    // Every deadline already passed is answered by this one fire; the next is the first
    // one still ahead.
    timer.next = std::max(timer.after(now), timer.next + 1);
    bool goOn = true;
    const std::int64_t slept = std::exchange(timer.slept, 0);
    runGuarded("velmora-recv: the repeating timer's handler", [&] { goOn = timer.handler(slept); });
    timer.asleep = !goOn;
    runGuarded("velmora-recv: the repeating timer", [&] {
        if (!goOn)
            timer.disarm();
        else if (timer.drifted())
            timer.arm();
    });
}

}  // namespace velmora::linux_platform
