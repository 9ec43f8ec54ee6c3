#pragma once

#include <memory>

namespace velmora {

// Handle to delayed work that has not run yet. Cancelling is idempotent; a token
// must be cancelled on the context that runs the work.
class CancelToken {
public:
    CancelToken() = default;
    static CancelToken make() { return CancelToken(std::make_shared<bool>(false)); }

    void cancel() const {
        if (flag_) *flag_ = true;
    }
    bool cancelled() const { return flag_ && *flag_; }
    explicit operator bool() const { return static_cast<bool>(flag_); }

private:
    explicit CancelToken(std::shared_ptr<bool> flag) : flag_(std::move(flag)) {}
    std::shared_ptr<bool> flag_;
};

}  // namespace velmora
