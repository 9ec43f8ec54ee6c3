/*
 * Turns a link phase or a toast into a fixed text spelled like its enumerator.
 */
#include "state/phase.hpp"

namespace velmora {

const char* name(Phase phase) {
    switch (phase) {
        case Phase::waiting: return "waiting";
        case Phase::live: return "live";
        case Phase::paused: return "paused";
        case Phase::idle: return "idle";
    }
    // Reached only when the value matches none of the enumerators; the empty text keeps the result
    // non-null.
    return "";
}

const char* name(Toast toast) {
    switch (toast) {
        case Toast::connected: return "connected";
        case Toast::lost: return "lost";
        case Toast::centered: return "centered";
        case Toast::paused: return "paused";
        case Toast::resumed: return "resumed";
        case Toast::notPaired: return "notPaired";
    }
    return "";
}

}  // namespace velmora
