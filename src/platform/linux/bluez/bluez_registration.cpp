/*
 * Moves one registration with bluetoothd toward what is wanted, one asynchronous call at a time.
 * wantNew, unwant, forget and released only change the recorded state; reconcile compares it with
 * the phase and sends at most one call. The reply lands in answered, which sets the next phase and
 * runs settled_. Replacing a registration takes two calls, so reconcile has to run again after an
 * answer.
 */
#include "platform/linux/bluez/bluez_registration.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace velmora::linux_platform {

BluezRegistration::BluezRegistration(Names names, const Clock& clock,
                                     std::function<void()> settled, Failed failed)
    : names_(std::move(names)), clock_(clock), settled_(std::move(settled)),
      failed_(std::move(failed)) {}

void BluezRegistration::wantNew() {
    wanted_ = true;
    ++generation_;
    retryAt_.reset();  // something new is worth a try at once
}

void BluezRegistration::unwant() { wanted_ = false; }

void BluezRegistration::forget() {
    // Replies still on their way carry the old token, so answered drops them and they cannot
    // disturb the fresh phase.
    ++token_;
    phase_ = Phase::idle;
    // A new daemon or adapter deserves a fresh try.
    retryAt_.reset();
    nextPause_ = kFirstRetry;
}

void BluezRegistration::released() {
    if (phase_ != Phase::registered) return;
    phase_ = Phase::idle;
    pause();
}

void BluezRegistration::reconcile(sdbus::IProxy& manager) {
    if (phase_ == Phase::registering || phase_ == Phase::unregistering) return;
    const sdbus::ObjectPath path(names_.objectPath);
    const std::uint64_t token = token_;
    if (phase_ == Phase::registered) {
        // Holding generation 1 while 2 is wanted means the offer has changed: the old registration
        // is taken down first, and a later reconcile registers the new one from idle.
        if (wanted_ && heldGeneration_ == generation_) return;
        manager.callMethodAsync(names_.unregisterMethod)
            .onInterface(names_.managerInterface)
            .withArguments(path)
            .uponReplyInvoke([this, token](const sdbus::Error* error) {
                answered(token, names_.unregisterMethod, error, Phase::idle);
            });
        phase_ = Phase::unregistering;
        return;
    }
    if (!wanted_ || (retryAt_ && clock_.now() < *retryAt_)) return;
    retryAt_.reset();
    manager.callMethodAsync(names_.registerMethod)
        .onInterface(names_.managerInterface)
        .withArguments(path, std::map<std::string, sdbus::Variant>{})
        .uponReplyInvoke([this, token](const sdbus::Error* error) {
            answered(token, names_.registerMethod, error, Phase::registered);
        });
    phase_ = Phase::registering;
    // Noted at sending, not at the answer: a wantNew during the call raises generation_ past this
    // value, so the registration is replaced once it has been answered.
    heldGeneration_ = generation_;
}

std::optional<double> BluezRegistration::retryAt() const {
    if (phase_ != Phase::idle || !wanted_) return std::nullopt;
    return retryAt_;
}

void BluezRegistration::answered(std::uint64_t token, const std::string& method,
                                 const sdbus::Error* error, Phase onSuccess) {
    if (token != token_) return;
    if (error) {
        // A refused unregister leaves nothing registered either.
        phase_ = Phase::idle;
        std::optional<double> retryIn;
        if (onSuccess == Phase::registered) retryIn = pause();
        failed_(method, *error, retryIn);
    } else {
        phase_ = onSuccess;
        if (onSuccess == Phase::registered) nextPause_ = kFirstRetry;
    }
    settled_();
}

double BluezRegistration::pause() {
    const double length = nextPause_;
    retryAt_ = clock_.now() + length;
    // Refusals in a row wait 1, 2, 4, 8, 16 and then 30 s, as 32 is cut to the cap.
    nextPause_ = std::min(nextPause_ * 2, kLongestRetry);
    return length;
}

}  // namespace velmora::linux_platform
