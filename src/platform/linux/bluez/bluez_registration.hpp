#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/clock.hpp"

namespace velmora::linux_platform {

// One registration with a manager of the adapter (GattManager1's application or
// LEAdvertisingManager1's advertisement), kept in step with what is wanted. At most one
// call is in flight, so a register never overtakes the unregister before it. Calls are
// asynchronous: bluetoothd calls back into our objects before it answers. A refused
// or released registration is made again after a pause that doubles from 1 s to 30 s:
// bluetoothd refuses for passing controller failures, and while other programs hold
// every advertising slot. Runs on the receiver queue only.
class BluezRegistration {
public:
    struct Names {
        std::string managerInterface;
        std::string registerMethod;
        std::string unregisterMethod;
        std::string objectPath;
    };
    static constexpr double kFirstRetry = 1.0;  // s
    static constexpr double kLongestRetry = 30.0;  // s

    // `settled` runs after every answer; `failed` gets each refused call and, for a
    // refused register, the pause (s) before the next try.
    using Failed = std::function<void(const std::string& method, const sdbus::Error& error,
                                      std::optional<double> retryIn)>;

    BluezRegistration(Names names, const Clock& clock, std::function<void()> settled,
                      Failed failed);

    // What is exported now is new: register it, replacing an older registration.
    void wantNew();
    // Nothing should stay registered.
    void unwant();
    // bluetoothd no longer holds anything (it restarted, or the adapter went away);
    // answers to calls already sent are ignored.
    void forget();
    // bluetoothd dropped the registration and said so; it is made again after a pause.
    void released();

    // Sends the one call that brings bluetoothd closer to what is wanted, if any, to
    // the adapter behind `manager`.
    void reconcile(sdbus::IProxy& manager);

    // When a register waits for its pause to end (s, by the clock); nothing otherwise.
    std::optional<double> retryAt() const;

private:
    enum class Phase { idle, registering, registered, unregistering };

    void answered(std::uint64_t token, const std::string& method, const sdbus::Error* error,
                  Phase onSuccess);
    // Starts the pause before the next register; its length.
    double pause();

    Names names_;
    const Clock& clock_;
    std::function<void()> settled_;
    Failed failed_;
    Phase phase_ = Phase::idle;
    bool wanted_ = false;
    std::uint64_t generation_ = 0;      // of what is wanted
    std::uint64_t heldGeneration_ = 0;  // of what bluetoothd holds or is being given
    std::optional<double> retryAt_;
    double nextPause_ = kFirstRetry;
    std::uint64_t token_ = 0;
};

}  // namespace velmora::linux_platform
