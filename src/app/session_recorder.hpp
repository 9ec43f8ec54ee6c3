#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/defaults_store.hpp"
#include "platform/geometry.hpp"
#include "platform/host_name.hpp"
#include "platform/input_events.hpp"
#include "platform/pairing_agent.hpp"
#include "platform/peripheral.hpp"
#include "platform/trust.hpp"

namespace velmora {

// Where a recorded script goes. Each call carries whole lines.
class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    virtual void write(std::string_view lines) = 0;
};

// Sits between the Receiver and its peripheral and writes every link event it passes on
// as a velmora-replay script, with what playback needs to come out the same: the
// settings read at start, the trust answer, the host name, the displays (again whenever
// they change) and the cursor before any batch that may read it.
//
// The constructor and the first trust check run on the main thread before the Receiver
// is built; everything else on the Receiver's serial queue, which it also reads the
// input events and the host name on.
class SessionRecorder {
public:
    struct Platform {
        Peripheral& peripheral;
        Trust& trust;
        InputEvents& input;
        const Clock& clock;
        const HostName& hostName;
        const DefaultsStore& defaults;
        PairingAgent* pairingAgent = nullptr;
    };

    // `arguments` are the settings arguments the program is given.
    SessionRecorder(RecordWriter& writer, std::span<const std::string> arguments, Platform platform);
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Give these to the program in place of the platform's own.
    Peripheral& peripheral() { return peripheral_; }
    Trust& trust() { return trust_; }
    // None when the platform has no pairing agent.
    PairingAgent* pairingAgent() { return platform_.pairingAgent ? &pairingAgent_ : nullptr; }

private:
    class TappedPeripheral final : public Peripheral, private PeripheralDelegate {
    public:
        explicit TappedPeripheral(SessionRecorder& recorder) : recorder_(recorder) {}

        void start(PeripheralDelegate& delegate) override;
        void removeAllServices() override;
        void addService(const ServiceDescription& service) override;
        void startAdvertising(const std::vector<std::string>& serviceUuids,
                              const std::string& localName) override;
        void respond(const WriteRequest& request) override;
        void requestLowLatency(const std::string& central) override;

    private:
        void peripheralStateChanged(ManagerState state) override;
        void centralUnsubscribed(const std::string& central) override;
        void writeRequestsReceived(const std::vector<WriteRequest>& batch) override;

        SessionRecorder& recorder_;
        PeripheralDelegate* delegate_ = nullptr;
    };

    // Requests play back as `pairing` lines; the user's answers as the menu choices that
    // gave them (a missing answer times out again on playback).
    class TappedPairingAgent final : public PairingAgent, private PairingDelegate {
    public:
        explicit TappedPairingAgent(SessionRecorder& recorder) : recorder_(recorder) {}
        void start(PairingDelegate& delegate) override;
        void answer(std::uint64_t id, PairingAnswer answer) override;

    private:
        void pairingRequested(const PairingRequest& request) override;
        void pairingCancelled() override;
        void codeShown(const std::string& device, const std::string& code) override;
        void pairingRefused(const std::string& device) override;
        void record(std::string line);

        SessionRecorder& recorder_;
        PairingDelegate* delegate_ = nullptr;
    };

    class TappedTrust final : public Trust {
    public:
        explicit TappedTrust(SessionRecorder& recorder) : recorder_(recorder) {}
        bool isTrusted(bool prompt) override;
        TrustAdvice advice() const override { return recorder_.platform_.trust.advice(); }

    private:
        SessionRecorder& recorder_;
        bool recorded_ = false;
    };

    void recordStart();
    // Starts an event: the time, and any display change since the last one.
    void beginEvent();
    void recordDisplays(std::span<const Rect> displays);
    void recordCursor();
    void flush();

    RecordWriter& writer_;
    Platform platform_;
    TappedPeripheral peripheral_{*this};
    TappedTrust trust_{*this};
    TappedPairingAgent pairingAgent_{*this};
    std::string pending_;
    std::vector<Rect> displays_;
};

}  // namespace velmora
