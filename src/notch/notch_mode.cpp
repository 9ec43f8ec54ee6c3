/*
 * Turns Live's state into one of four modes and gives the body size for each. notchMode tests its
 * conditions in order of priority, and bodySize then adds the mode's extras to the measured notch,
 * so the two together decide what the panel shows and how large it is.
 */
#include "notch/notch_mode.hpp"

#include <algorithm>

namespace velmora {

namespace {
constexpr double kCollapsedExtraWidth = 68;  // points beside the notch
constexpr double kToastExtraWidth = 170;
constexpr double kToastExtraHeight = 42;
constexpr double kExpandedMinWidth = 430;
constexpr double kExpandedExtraWidth = 260;
constexpr double kExpandedExtraHeight = 164;
constexpr double kQuestionMinWidth = 340;
constexpr double kQuestionExtraHeight = 84;  // the question's lines, then its answers
}  // namespace

NotchMode notchMode(const Live& live) {
    if (const auto& question = live.pairing.get(); question && question->asks) return NotchMode::question;
    if (live.hovered.get() || live.pinned.get()) return NotchMode::expanded;
    // A pairing that gets this far asks nothing and only shows a code, which takes the toast's
    // place.
    if (live.toast.get() || live.pairing.get()) return NotchMode::toast;
    return NotchMode::collapsed;
}

Size bodySize(NotchMode mode, const NotchMetrics& metrics) {
    const double w = metrics.width, h = metrics.height;
    switch (mode) {
        case NotchMode::collapsed: return {w + kCollapsedExtraWidth, h};
        case NotchMode::toast: return {w + kToastExtraWidth, h + kToastExtraHeight};
        case NotchMode::expanded:
            // Notch 200 by 32: 460 by 196. Without one, 0 by 24: the minimum holds, 430 by 188.
            return {std::max(kExpandedMinWidth, w + kExpandedExtraWidth), h + kExpandedExtraHeight};
        case NotchMode::question: return {std::max(kQuestionMinWidth, w + kToastExtraWidth), h + kQuestionExtraHeight};
    }
    return {w + kCollapsedExtraWidth, h};
}

const char* name(NotchMode mode) {
    switch (mode) {
        case NotchMode::collapsed: return "collapsed";
        case NotchMode::toast: return "toast";
        case NotchMode::expanded: return "expanded";
        case NotchMode::question: return "question";
    }
    return "";
}

}  // namespace velmora
