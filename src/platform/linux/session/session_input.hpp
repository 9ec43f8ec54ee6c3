#pragma once

#include <memory>
#include <optional>

#include "platform/input_events.hpp"
#include "platform/trust.hpp"
#include "platform/linux/session/chosen_input.hpp"

namespace velmora {
class MainQueue;
}

namespace velmora::linux_platform {

class EventLoopQueue;
class PortalCursor;
class QtDefaultsStore;

// The chosen means at work: its pointer events and the trust that says whether they can
// be posted. There is one only with both.
class SessionInput {
public:
    struct Services {
        EventLoopQueue& receiver;  // serves the means' connection
        MainQueue& main;           // where the portal's restore token is stored
        QtDefaultsStore& defaults;
        PortalCursor* castCursor;  // the panel's, when it follows the portal's screen casts
    };

    // Connects the means (on Wayland and through the portal; X11's display is open
    // already). Absent when it cannot, which is said on standard error. Main thread, with
    // the Receiver's queue running; `services` outlive the queue's loop.
    static std::optional<SessionInput> open(ChosenInput chosen, const Services& services);

    InputEvents& events() { return *events_; }
    Trust& trust() { return *trust_; }

private:
    SessionInput(std::unique_ptr<InputEvents> events, std::unique_ptr<Trust> trust);

    std::unique_ptr<InputEvents> events_;
    std::unique_ptr<Trust> trust_;
};

}  // namespace velmora::linux_platform
