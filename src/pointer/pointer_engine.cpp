/*
 * Takes in the settings and the link's phase, which the engine's other methods read at each
 * sample, tick and button.
 */
#include "pointer/pointer_engine.hpp"

namespace velmora {

PointerEngine::PointerEngine(InputEvents& input, EngineListener& listener)
    : input_(input), listener_(listener) {}

void PointerEngine::adopt(const PointerSettings& settings) {
    settings_ = settings;
    // The filters' value and velocity stay, so new settings do not make the pointer jump.
    for (OneEuroFilter* f : {&filterX_, &filterY_}) {
        f->minCutoff = settings.steady;
        f->beta = settings.quick;
    }
}

void PointerEngine::setPhase(Phase phase, double now) {
    phase_ = phase;
    if (phase == Phase::live) liveSince_ = now;
}

}  // namespace velmora
