/*
 * Answers whether the portal session is granted and, when a prompt is wanted, has the session ask
 * the user again.
 */
#include "platform/linux/portal/portal_trust.hpp"

namespace velmora::linux_platform {

bool PortalTrust::isTrusted(bool prompt) {
    // Read before asking, so a call that prompts still returns false.
    const bool granted = session_.granted();
    if (!granted && prompt) session_.askAgain();
    return granted;
}

TrustAdvice PortalTrust::advice() const {
    return {"Velmora asks the desktop to let it move the pointer: in the dialog, switch on \u201cAllow remote "
            "interaction\u201d and choose Share.",
            "Allow Velmora to Move the Pointer\u2026"};
}

}  // namespace velmora::linux_platform
