#pragma once

#include <memory>

#include "platform/pairing_agent.hpp"

namespace velmora::linux_platform {

class EventLoopQueue;

// Velmora's own pairing agent (org.bluez.Agent1, DisplayYesNo) on a system bus
// connection of its own, served by the receiver queue. It is registered with every
// bluetoothd that owns org.bluez, and never asks to be the default: bluetoothd turns to
// it only while no agent registered before it (a desktop's) is there. A confirmation or
// an authorisation waits, its reply deferred, for the delegate's answer; a PIN or
// passkey to enter and another profile's service are refused at once. Only bluetoothd
// may call it. bluetoothd forgets it when this connection closes, with the program.
// Destroy it only after the queue has stopped: the queue's event source calls into it.
class BluezPairingAgent final : public PairingAgent {
public:
    explicit BluezPairingAgent(EventLoopQueue& queue);
    ~BluezPairingAgent() override;
    BluezPairingAgent(const BluezPairingAgent&) = delete;
    BluezPairingAgent& operator=(const BluezPairingAgent&) = delete;

    void start(PairingDelegate& delegate) override;
    void answer(std::uint64_t id, PairingAnswer answer) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::linux_platform
