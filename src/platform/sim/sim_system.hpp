/*
 * Provides the host name, the trust check and the console as plain in-memory objects whose answers
 * a test can set. Only the trust check reports to the recorder; the console collects its text and
 * can pass it on to an echo function.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/host_name.hpp"
#include "platform/sim/sim_recorder.hpp"
#include "platform/trust.hpp"

namespace velmora::sim {

class SimHostName final : public HostName {
public:
    std::optional<std::string> localizedName() const override { return name_; }
    void set(std::optional<std::string> name) { name_ = std::move(name); }

private:
    // Set to nothing, this simulates a host without a localized name.
    std::optional<std::string> name_ = "Replay Host";
};

class SimTrust final : public Trust {
public:
    explicit SimTrust(SimRecorder& recorder) : recorder_(recorder) {}
    bool isTrusted(bool prompt) override {
        // Each check is logged with its prompt flag before the answer is given, whether trusted or
        // not. Prompting does not change the answer; only setTrusted() does.
        checks_.push_back(prompt);
        recorder_.observe("trust", {{"prompt", prompt}});
        return trusted_;
    }
    TrustAdvice advice() const override { return advice_; }
    void setTrusted(bool trusted) { trusted_ = trusted; }
    void setAdvice(TrustAdvice advice) { advice_ = std::move(advice); }
    const std::vector<bool>& checks() const { return checks_; }

private:
    SimRecorder& recorder_;
    // Trusted by default, so a test has to opt in to the untrusted case. The advice is set
    // separately and does not follow this flag.
    bool trusted_ = true;
    // A session of no particular kind: the advice points to the README.
    TrustAdvice advice_{
        "Velmora cannot move the pointer in this session: see Permissions in the README, then rerun.",
        "Allow Velmora to Move the Pointer\u2026"};
    std::vector<bool> checks_;
};

// Collects standard output as written.
class SimConsole final : public Console {
public:
    void write(std::string_view text) override {
        // Stored before the echo runs, so an echo that reads text() already finds the new piece
        // there.
        text_.append(text);
        if (echo_) echo_(text);
    }
    const std::string& text() const { return text_; }
    // Drops the collected text but leaves the echo in place.
    void clear() { text_.clear(); }
    void setEcho(std::function<void(std::string_view)> echo) { echo_ = std::move(echo); }

private:
    std::string text_;
    std::function<void(std::string_view)> echo_;
};

}  // namespace velmora::sim
