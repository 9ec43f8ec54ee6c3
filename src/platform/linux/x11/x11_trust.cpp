#include "platform/linux/x11/x11_trust.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/linux/x11/x11_error_guard.hpp"

namespace velmora::linux_platform {
namespace {

bool hasXTest(const std::string& displayName) {
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr) return false;
    bool present = false;
    {
        X11ErrorGuard guard(display, "trust check");
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        present = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) != 0 &&
                  !guard.lost();
        closeDisplay(display, guard);
    }
    return present;
}

}  // namespace

X11Trust::X11Trust(std::string displayName) : displayName_(std::move(displayName)) {}

// Nothing to grant on X11: a server without XTEST cannot be asked, so the prompt is
// the advice that start-up prints.
bool X11Trust::isTrusted(bool /*prompt*/) { return hasXTest(displayName_); }

TrustAdvice X11Trust::advice() const {
    return {"The X server lacks the XTEST extension, so Velmora cannot move the pointer: log in "
            "to an X11 session whose server has it, then rerun.",
            "Needs an X Server with XTEST to Move the Pointer\u2026"};
}

}  // namespace velmora::linux_platform
