#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/login_item.hpp"
#include "platform/sim/sim_recorder.hpp"

namespace velmora::sim {

// A login-item service whose status a test sets and that can be made to refuse every
// change; records each change asked of it.
class SimLoginItem final : public LoginItem {
public:
    static constexpr const char* kFailure = "denied";

    struct Change {
        std::string op;  // "register" or "unregister"
        bool ok;
        friend bool operator==(const Change&, const Change&) = default;
    };

    explicit SimLoginItem(SimRecorder& recorder) : recorder_(recorder) {}

    LoginItemStatus status() const override { return status_; }
    std::optional<std::string> registerItem() override {
        return change("register", LoginItemStatus::enabled);
    }
    std::optional<std::string> unregisterItem() override {
        return change("unregister", LoginItemStatus::notRegistered);
    }

    void setStatus(LoginItemStatus status) { status_ = status; }
    // While failing, changes leave the status as it is and fail with kFailure.
    void setFailing(bool failing) { failing_ = failing; }
    const std::vector<Change>& changes() const { return changes_; }

private:
    std::optional<std::string> change(const char* op, LoginItemStatus after) {
        changes_.push_back({op, !failing_});
        recorder_.observe("login", {{"op", op}, {"ok", !failing_}});
        if (failing_) return kFailure;
        status_ = after;
        return std::nullopt;
    }

    SimRecorder& recorder_;
    LoginItemStatus status_ = LoginItemStatus::notRegistered;
    bool failing_ = false;
    std::vector<Change> changes_;
};

}  // namespace velmora::sim
