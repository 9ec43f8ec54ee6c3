/*
 * Keeps one object's registration with a D-Bus manager in step with what the owner wants, as a
 * small state machine. wantNew, unwant, forget and released only change state; reconcile sends at
 * most one call and then waits, and answered records the reply and calls settled_, after which
 * another reconcile can take the next step. Replacing a registration therefore takes two rounds,
 * unregister and then register.
 */
#include "platform/linux/bluez_registration.hpp"

#include <map>
#include <utility>

namespace velmora::linux_platform {

BluezRegistration::BluezRegistration(Names names, std::function<void()> settled, Failed failed)
    : names_(std::move(names)), settled_(std::move(settled)), failed_(std::move(failed)) {}

void BluezRegistration::wantNew() {
    wanted_ = true;
    ++generation_;
}

void BluezRegistration::unwant() { wanted_ = false; }

void BluezRegistration::forget() {
    // Replies to calls sent before this carry the old token, so answered drops them and they
    // cannot disturb the new state.
    ++token_;
    phase_ = Phase::idle;
    refusedGeneration_.reset();  // a new daemon or adapter deserves a fresh try
}

void BluezRegistration::released() {
    if (phase_ != Phase::registered) return;
    phase_ = Phase::idle;
    // Marking this generation as refused keeps reconcile from registering it again; wantNew or
    // forget lifts that.
    refusedGeneration_ = generation_;
}

void BluezRegistration::reconcile(sdbus::IProxy& manager) {
    if (phase_ == Phase::registering || phase_ == Phase::unregistering) return;
    const sdbus::ObjectPath path(names_.objectPath);
    const std::uint64_t token = token_;
    if (phase_ == Phase::registered) {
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
    if (!wanted_ || refusedGeneration_ == generation_) return;
    manager.callMethodAsync(names_.registerMethod)
        .onInterface(names_.managerInterface)
        .withArguments(path, std::map<std::string, sdbus::Variant>{})
        .uponReplyInvoke([this, token](const sdbus::Error* error) {
            answered(token, names_.registerMethod, error, Phase::registered);
        });
    phase_ = Phase::registering;
    heldGeneration_ = generation_;
}

void BluezRegistration::answered(std::uint64_t token, const std::string& method,
                                 const sdbus::Error* error, Phase onSuccess) {
    if (token != token_) return;
    if (error) {
        // A refused unregister leaves nothing registered either.
        phase_ = Phase::idle;
        // The generation that was sent is marked, not the newest: if 3 is refused after wantNew
        // has moved on to 4, reconcile still tries 4.
        if (onSuccess == Phase::registered) refusedGeneration_ = heldGeneration_;
        failed_(method, *error);
    } else {
        phase_ = onSuccess;
    }
    settled_();
}

}  // namespace velmora::linux_platform
