/*
 * Settles which input means the program uses and reports the outcome on standard error. choose()
 * takes the request from the arguments or the store, has chooseInputMeans weigh it against the
 * session's offer, and opens the display when the answer is X11. The result holds either a
 * ChosenInput that owns this connection or a refusal.
 */
#include "platform/linux/session/chosen_input.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/linux/qt/qt_defaults_store.hpp"
#include "platform/linux/session/session_offer.hpp"
#include "platform/linux/x11/x11_input_events.hpp"
#include "platform/stderr_log.hpp"

namespace velmora::linux_platform {
namespace {

constexpr const char* kInputKey = "input";
constexpr const char* kInputValues = "auto, x11, wlroots, kde or portal";

// The input= argument, else the stored input setting, else auto, into `forced`. A faulty
// argument ends start-up (false); a faulty stored value is said and auto taken.
bool readInput(const std::vector<std::string>& arguments, const QtDefaultsStore& defaults,
               std::optional<InputMeans>& forced) {
    const std::string prefix = std::string(kInputKey) + "=";
    // The first argument with the prefix decides, and later ones are not looked at.
    for (const auto& a : arguments) {
        if (!a.starts_with(prefix)) continue;
        if (readInputRequest(std::string_view(a).substr(prefix.size()), forced)) return true;
        stderr_log::say(a + " takes " + kInputValues + "\nTry 'velmora --help' for more information.");
        return false;
    }
    // A word that cannot be read leaves `forced` empty, which is the same as auto, so start-up
    // goes on.
    if (const auto stored = defaults.textValue(kInputKey); stored && !readInputRequest(*stored, forced))
        stderr_log::say("the stored setting input=" + *stored + " is not one of " + kInputValues + ": auto is used");
    return true;
}

// The link leads to the running binary however it was started; if it cannot be read, the bare
// program name stands in.
std::string executablePath() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("velmora") : path.string();
}

}  // namespace

InputChoiceResult ChosenInput::choose(const std::vector<std::string>& arguments, const QtDefaultsStore& defaults) {
    std::optional<InputMeans> forced;
    if (!readInput(arguments, defaults, forced)) return {std::nullopt, InputRefusal::badArgument};
    std::string executable = executablePath();
#ifdef VELMORA_WAYLAND
    const InputChoice choice = chooseInputMeans(readSessionOffer(), forced, executable);
#else
    // A forced wlroots or kde is refused before the session is even read, so the message names the
    // build and not the compositor.
    const InputChoice choice = forced && needsWaylandBackends(*forced)
                                   ? InputChoice{std::nullopt, {withoutWaylandBackends(*forced)}}
                                   : chooseInputMeans(readSessionOffer(), forced, executable);
#endif
    for (const auto& line : choice.lines) stderr_log::say(line);
    // An empty result carries the default refusal, unavailable, which keeps it apart from a bad
    // argument.
    if (!choice.means) return {};
    std::unique_ptr<X11InputEvents> x11;
    if (*choice.means == InputMeans::x11) {
        auto opened = X11InputEvents::open();
        if (!opened.events) {
            stderr_log::say(opened.error);
            return {};
        }
        x11 = std::move(opened.events);
    }
    return {ChosenInput(*choice.means, std::move(executable), std::move(x11))};
}

ChosenInput::ChosenInput(InputMeans means, std::string executable, std::unique_ptr<X11InputEvents> x11)
    : means_(means), executable_(std::move(executable)), x11_(std::move(x11)) {}

// These are defaulted here, where X11InputEvents is a complete type, because the unique_ptr member
// needs that to delete it.
ChosenInput::ChosenInput(ChosenInput&&) noexcept = default;
ChosenInput& ChosenInput::operator=(ChosenInput&&) noexcept = default;
ChosenInput::~ChosenInput() = default;

}  // namespace velmora::linux_platform
