/*
 * Obtains real-time scheduling for the calling thread by way of a D-Bus service.
 * makeThreadRealtime reads the service's two limits, fits the wanted priority and the process's
 * CPU-time limit to them, and only then sends the request. Bus errors come back as a reason in the
 * outcome instead of an exception, and raiseReceiverThreadPriority logs that reason.
 */
#include "platform/linux/base/realtime_priority.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/linux/base/bus_names.hpp"
#include "platform/stderr_log.hpp"

namespace velmora::linux_platform {
namespace {

constexpr char kService[] = "org.freedesktop.RealtimeKit1";
constexpr char kPath[] = "/org/freedesktop/RealtimeKit1";
constexpr char kInterface[] = "org.freedesktop.RealtimeKit1";

// Below the audio servers, which take the most RealtimeKit gives (20 unless set
// otherwise): sound never waits for the pointer.
constexpr int kReceiverPriority = 5;
constexpr double kReceiverTimeout = 1.0;  // s per call, at start-up only

// Its properties are declared "i" and "x"; clients read either width.
std::int64_t integerProperty(sdbus::IProxy& proxy, const char* name, std::chrono::microseconds timeout) {
    sdbus::Variant value;
    proxy.callMethod("Get")
        .onInterface(dbus::kProperties)
        .withTimeout(timeout)
        .withArguments(std::string(kInterface), std::string(name))
        .storeResultsTo(value);
    if (value.containsValueOfType<std::int32_t>()) return value.get<std::int32_t>();
    if (value.containsValueOfType<std::int64_t>()) return value.get<std::int64_t>();
    // Thrown as a bus error so that the caller's handler treats a wrong type like a failed call.
    throw sdbus::Error(dbus::kInvalidArgs, std::string(name) + " is not an integer");
}

}  // namespace

RealtimeOutcome makeThreadRealtime(int wanted, double timeout) {
    const std::chrono::microseconds perCall(static_cast<std::int64_t>(timeout * 1e6));
    std::unique_ptr<sdbus::IConnection> connection;
    try {
        connection = sdbus::createSystemBusConnection();
    } catch (const sdbus::Error& e) {
        return {false, 0, "no system bus: " + e.getMessage()};
    }
    try {
        const auto proxy = sdbus::createProxy(*connection, kService, kPath);
        const std::int64_t maxPriority = integerProperty(*proxy, "MaxRealtimePriority", perCall);
        const std::int64_t maxRunTime = integerProperty(*proxy, "RTTimeUSecMax", perCall);
        // Compared in 64 bits before narrowing: a wanted 5 stays 5 under a maximum of 20 and
        // becomes 3 under a maximum of 3.
        const int priority = static_cast<int>(std::min<std::int64_t>(wanted, maxPriority));
        if (priority < 1 || maxRunTime <= 0)
            return {false, 0, "it hands out no real-time priority here"};

        rlimit limit{};
        getrlimit(RLIMIT_RTTIME, &limit);
        const auto allowed = static_cast<rlim_t>(maxRunTime);
        // The limit is only ever lowered, since an unprivileged process cannot raise its hard
        // limit again. It covers the whole process and stays lowered even if the request below
        // fails.
        if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > allowed) {
            limit.rlim_cur = limit.rlim_max = allowed;
            if (setrlimit(RLIMIT_RTTIME, &limit) != 0)
                return {false, 0, std::string("cannot limit real-time CPU time: ") + std::strerror(errno)};
        }

        // The request names the thread by its kernel id, so this must run on the thread to be
        // raised. The call waits for the reply and throws on refusal; getting past it means the
        // priority was granted.
        proxy->callMethod("MakeThreadRealtime")
            .onInterface(kInterface)
            .withTimeout(perCall)
            .withArguments(static_cast<std::uint64_t>(gettid()), static_cast<std::uint32_t>(priority));
        return {true, priority, {}};
    } catch (const sdbus::Error& e) {
        if (e.getName() == dbus::kServiceUnknown) return {false, 0, "RealtimeKit is not running"};
        return {false, 0, "RealtimeKit: " + e.getMessage()};
    }
}

void raiseReceiverThreadPriority() {
    const RealtimeOutcome outcome = makeThreadRealtime(kReceiverPriority, kReceiverTimeout);
    if (!outcome.granted)
        stderr_log::say("the pointer thread runs at normal priority (" + outcome.reason + ")");
}

}  // namespace velmora::linux_platform
