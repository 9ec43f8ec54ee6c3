#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/session/input_means.hpp"

namespace velmora::linux_platform {

class QtDefaultsStore;
class X11InputEvents;
struct InputChoiceResult;

enum class InputRefusal {
    badArgument,  // the input= argument names no means
    unavailable,  // the session offers no means, or not the one asked for
};

// The input means this session takes, chosen before Qt starts: the input= argument, else
// the stored input setting, else what the session offers. On X11 the display is opened
// here, because Qt would abort without one: its absence is said plainly instead.
// Main thread, at start-up.
class ChosenInput {
public:
    // Says on standard error which means was chosen, after any advice, or why there is none.
    static InputChoiceResult choose(const std::vector<std::string>& arguments, const QtDefaultsStore& defaults);

    ChosenInput(ChosenInput&&) noexcept;
    ChosenInput& operator=(ChosenInput&&) noexcept;
    ~ChosenInput();

    InputMeans means() const { return means_; }

private:
    friend class SessionInput;
    ChosenInput(InputMeans means, std::string executable, std::unique_ptr<X11InputEvents> x11);

    InputMeans means_;
    std::string executable_;  // this program's path, for KWin's grant
    std::unique_ptr<X11InputEvents> x11_;  // opened when the means is X11
};

struct InputChoiceResult {
    std::optional<ChosenInput> input;
    InputRefusal refusal = InputRefusal::unavailable;  // when there is no input
};

}  // namespace velmora::linux_platform
