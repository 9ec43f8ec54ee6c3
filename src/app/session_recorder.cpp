/*
 * Turns link and pairing traffic into a text script while passing it on unchanged. The constructor
 * writes the arguments and stored settings, the first trust check adds its answer, and starting
 * the peripheral adds the host name, displays and start time. From then on an incoming event is
 * built up in pending_, flushed to the writer and only then handed to the real delegate, so the
 * script already holds an event when its handling begins. The taps share pending_ and displays_
 * without a lock and so must not run at the same time.
 */
#include "app/session_recorder.hpp"

#include <algorithm>
#include <charconv>

#include "link/packet.hpp"
#include "menu/status_menu.hpp"
#include "state/live.hpp"

namespace velmora {

namespace {

// The stored settings that start-up reads: the pointer's numbers and the panel's pin.
constexpr const char* kNumberKeys[] = {"speed", "steady", "quick"};

// The shortest text that reads back as the same double.
void appendNumber(std::string& out, double value) {
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion cannot run out of room.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void appendHex(std::string& out, const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Two digits come out for each byte, high half first, so 0x0a gives "0a" and packet boundaries
    // stay readable.
    for (const std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xf]);
    }
}

// The script has no word for a central without a name; such writes play back as the
// script's default central.
void appendCentral(std::string& out, const std::string& central) {
    if (central.empty()) return;
    out.append(" from=").append(central);
}

// Whether the batch holds a packet other than an aim sample.
bool holdsGestures(const std::vector<WriteRequest>& batch) {
    // Absent and empty values are passed over before front() is called, which an empty vector does
    // not allow. One packet with another opcode is enough, even among many aim samples.
    return std::any_of(batch.begin(), batch.end(), [](const WriteRequest& r) {
        return r.value && !r.value->empty() && r.value->front() != static_cast<std::uint8_t>(PacketOpcode::aim);
    });
}

}  // namespace

SessionRecorder::SessionRecorder(RecordWriter& writer, std::span<const std::string> arguments,
                                 Platform platform)
    : writer_(writer), platform_(platform) {
    pending_ = "# A session recorded by velmora --record; play it back with velmora-replay.\n";
    // Always there, so that tuning a recording means editing this line.
    pending_ += "args";
    for (const auto& a : arguments) pending_.append(" ").append(a);
    pending_ += '\n';
    for (const char* key : kNumberKeys) {
        // A key that is not stored gets no line, so playback can tell an unset number from a
        // stored 0.
        if (!platform_.defaults.contains(key)) continue;
        pending_.append("store ").append(key).append(" ");
        appendNumber(pending_, platform_.defaults.doubleValue(key));
        pending_ += '\n';
    }
    if (platform_.defaults.contains(Live::kPinnedKey)) {
        pending_.append("store ").append(Live::kPinnedKey);
        pending_.append(platform_.defaults.boolValue(Live::kPinnedKey) ? " true\n" : " false\n");
    }
    // The trust answer goes straight to the writer, not through pending_, so these lines must
    // leave now to stay ahead of it.
    flush();
}

void SessionRecorder::flush() {
    writer_.write(pending_);
    pending_.clear();
}

void SessionRecorder::recordDisplays(std::span<const Rect> displays) {
    // Kept for beginEvent to compare against. The script's list is cleared first, so two displays
    // give three lines: the clear and one for each display.
    displays_.assign(displays.begin(), displays.end());
    pending_ += "displays clear\n";
    for (const Rect& d : displays) {
        pending_ += "display";
        for (const double v : {d.x, d.y, d.width, d.height}) {
            pending_ += ' ';
            appendNumber(pending_, v);
        }
        pending_ += '\n';
    }
}

void SessionRecorder::recordStart() {
    const auto name = platform_.hostName.localizedName();
    pending_ += "hostname";
    if (name) pending_.append(" ").append(*name);
    pending_ += '\n';
    // Written even when there are no displays: displays_ starts out empty too, so beginEvent would
    // see no change and the script would never say so.
    recordDisplays(platform_.input.activeDisplays());
    pending_ += "start ";
    appendNumber(pending_, platform_.clock.now());
    pending_ += '\n';
    flush();
}

// Leaves its lines in pending_, where the caller adds the event itself and then flushes. A change
// in the number, order or bounds of the displays writes the whole list again, ahead of the time
// line.
void SessionRecorder::beginEvent() {
    const auto displays = platform_.input.activeDisplays();
    if (!std::equal(displays.begin(), displays.end(), displays_.begin(), displays_.end())) {
        recordDisplays(displays);
    }
    pending_ += "at ";
    appendNumber(pending_, platform_.clock.now());
    pending_ += '\n';
}

// Called after beginEvent and before the event's own line, so that playback has the cursor in
// place when the event arrives.
void SessionRecorder::recordCursor() {
    // What the Receiver reads when the system cannot tell.
    const Point cursor = platform_.input.cursorLocation().value_or(Point{});
    pending_ += "cursor ";
    appendNumber(pending_, cursor.x);
    pending_ += ' ';
    appendNumber(pending_, cursor.y);
    pending_ += '\n';
}

bool SessionRecorder::TappedTrust::isTrusted(bool prompt) {
    const bool trusted = recorder_.platform_.trust.isTrusted(prompt);
    // Only start-up's check comes before the Receiver's queue writes; later answers
    // change nothing that playback prints.
    if (!recorded_) {
        recorded_ = true;
        recorder_.writer_.write(trusted ? "trusted yes\n" : "trusted no\n");
    }
    return trusted;
}

void SessionRecorder::TappedPeripheral::start(PeripheralDelegate& delegate) {
    delegate_ = &delegate;
    // The delegate is set and the opening lines are written before the real start, so an event
    // delivered from inside that call finds both ready.
    recorder_.recordStart();
    recorder_.platform_.peripheral.start(*this);
}

// This and the other calls going out to the peripheral, down to requestLowLatency, leave no line
// in the script.
void SessionRecorder::TappedPeripheral::removeAllServices() {
    recorder_.platform_.peripheral.removeAllServices();
}

void SessionRecorder::TappedPeripheral::addService(const ServiceDescription& service) {
    recorder_.platform_.peripheral.addService(service);
}

void SessionRecorder::TappedPeripheral::startAdvertising(const std::vector<std::string>& serviceUuids,
                                                         const std::string& localName) {
    recorder_.platform_.peripheral.startAdvertising(serviceUuids, localName);
}

void SessionRecorder::TappedPeripheral::respond(const WriteRequest& request) {
    recorder_.platform_.peripheral.respond(request);
}

void SessionRecorder::TappedPeripheral::requestLowLatency(const std::string& central) {
    recorder_.platform_.peripheral.requestLowLatency(central);
}

void SessionRecorder::TappedPeripheral::peripheralStateChanged(ManagerState state) {
    recorder_.beginEvent();
    // The state is stored as its enumerator's number, so renumbering ManagerState would change
    // what existing recordings mean.
    recorder_.pending_.append("power ").append(std::to_string(static_cast<int>(state))).append("\n");
    recorder_.flush();
    delegate_->peripheralStateChanged(state);
}

void SessionRecorder::TappedPeripheral::centralUnsubscribed(const std::string& central) {
    auto& out = recorder_.pending_;
    recorder_.beginEvent();
    // Letting go of a held drag may fall back to the cursor's position.
    recorder_.recordCursor();
    out += "unsubscribe";
    appendCentral(out, central);
    out += '\n';
    recorder_.flush();
    delegate_->centralUnsubscribed(central);
}

// A batch becomes one line, its values in order. From a central called A, the bytes 01 ff, then an
// empty value, then an absent one give "write from=A 01ff empty none".
void SessionRecorder::TappedPeripheral::writeRequestsReceived(const std::vector<WriteRequest>& batch) {
    auto& out = recorder_.pending_;
    recorder_.beginEvent();
    // Buttons away from a live stream land where the cursor is; aim samples never read it,
    // so the round trip to the display server is spared for them.
    if (holdsGestures(batch)) recorder_.recordCursor();
    out += "write";
    // The line has room for one central, taken from the first request; an empty batch has none and
    // is written as "write" alone.
    if (!batch.empty()) appendCentral(out, batch.front().central);
    for (const auto& request : batch) {
        if (!request.value) {
            out += " none";
        } else if (request.value->empty()) {
            out += " empty";
        } else {
            out += ' ';
            appendHex(out, *request.value);
        }
    }
    out += '\n';
    recorder_.flush();
    delegate_->writeRequestsReceived(batch);
}

}  // namespace velmora

namespace velmora {

void SessionRecorder::TappedPairingAgent::start(PairingDelegate& delegate) {
    delegate_ = &delegate;
    // The agent pointer is not checked here because pairingAgent() hands out this tap only when
    // the platform has one.
    recorder_.platform_.pairingAgent->start(*this);
}

// A device names itself: nothing in its name may end the line or start another.
void SessionRecorder::TappedPairingAgent::record(std::string line) {
    for (char& c : line) {
        // Where char is signed, the bytes of accented letters are negative: 0xC3 is -61, below
        // 0x20. The cast keeps them from being turned into spaces.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    recorder_.beginEvent();
    recorder_.pending_ += line;
    recorder_.pending_ += '\n';
    recorder_.flush();
}

void SessionRecorder::TappedPairingAgent::answer(std::uint64_t id, PairingAnswer answer) {
    // Recorded before it is passed on, so the choice stands ahead of whatever the agent reports in
    // return. The line uses the menu's own titles, and changing one changes the script text.
    if (answer != PairingAnswer::noAnswer)
        record(std::string("choose ") +
               (answer == PairingAnswer::pair ? StatusMenu::kPairTitle : StatusMenu::kDontPairTitle));
    recorder_.platform_.pairingAgent->answer(id, answer);
}

void SessionRecorder::TappedPairingAgent::pairingRequested(const PairingRequest& request) {
    std::string line = "pairing ask";
    if (request.passkey) line += " passkey=" + std::to_string(*request.passkey);
    // The device name goes last, here and in the other pairing lines, because it may hold spaces:
    // "pairing ask passkey=123456 My Phone".
    record(line + " " + request.device);
    delegate_->pairingRequested(request);
}

void SessionRecorder::TappedPairingAgent::pairingCancelled() {
    record("pairing cancel");
    delegate_->pairingCancelled();
}

void SessionRecorder::TappedPairingAgent::codeShown(const std::string& device, const std::string& code) {
    record("pairing show " + code + " " + device);
    delegate_->codeShown(device, code);
}

void SessionRecorder::TappedPairingAgent::pairingRefused(const std::string& device) {
    record("pairing pin " + device);
    delegate_->pairingRefused(device);
}

}  // namespace velmora
