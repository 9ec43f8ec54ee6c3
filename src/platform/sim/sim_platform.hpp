/*
 * Wires the simulated services together by reference: the scheduler supplies time and ordering,
 * the recorder stamps observations with that time, and the services report through the recorder or
 * keep state of their own. Nothing runs on construction; the owner drives everything through the
 * scheduler. The references name members of this very object, so it has to stay where it was
 * built.
 */
#pragma once

#include "platform/sim/sim_about_window.hpp"
#include "platform/sim/sim_bundle.hpp"
#include "platform/sim/sim_defaults_store.hpp"
#include "platform/sim/sim_input_events.hpp"
#include "platform/sim/sim_login_item.hpp"
#include "platform/sim/sim_main_queue.hpp"
#include "platform/sim/sim_mouse_location.hpp"
#include "platform/sim/sim_pairing_agent.hpp"
#include "platform/sim/sim_panel_window.hpp"
#include "platform/sim/sim_peripheral.hpp"
#include "platform/sim/sim_recorder.hpp"
#include "platform/sim/sim_repeating_timer.hpp"
#include "platform/sim/sim_scheduler.hpp"
#include "platform/sim/sim_screens.hpp"
#include "platform/sim/sim_serial_queue.hpp"
#include "platform/sim/sim_status_item.hpp"
#include "platform/sim/sim_system.hpp"
#include "platform/sim/sim_termination.hpp"
#include "platform/sim/sim_url_opener.hpp"

namespace velmora::sim {

// Every simulated service on one virtual clock. Tests and the replay tool build the
// program's objects on these.
struct SimPlatform {
    explicit SimPlatform(double start = 0) : scheduler(start) {}

    // Must stay the first member, with the recorder next: members are built in order of
    // declaration, and the later initializers bind to these two.
    SimScheduler scheduler;
    SimRecorder recorder{scheduler};
    SimMainQueue mainQueue{scheduler};
    SimSerialQueue serialQueue{scheduler};
    SimPeripheral peripheral{recorder};
    SimPairingAgent pairingAgent{recorder};
    SimInputEvents input{recorder};
    SimDefaultsStore defaults{recorder};
    SimHostName hostName;
    SimTrust trust{recorder};
    SimConsole console;
    SimStatusItem statusItem{recorder};
    SimBundle bundle;
    SimLoginItem loginItem{recorder};
    SimUrlOpener urlOpener{recorder};
    SimAboutWindow aboutWindow{recorder};
    SimTermination termination{recorder};
    SimScreens screens;
    SimMouseLocation mouse;
    SimRepeatingTimer hoverTimer{scheduler};
    // Takes no recorder, so what happens to the panel shows in its own getters and not among the
    // observations.
    SimPanelWindow panel;
};

}  // namespace velmora::sim
