#pragma once

#include "notch/notch_metrics.hpp"
#include "platform/geometry.hpp"
#include "state/live.hpp"

namespace velmora {

enum class NotchMode { collapsed, toast, expanded, question };

// Asking while a pairing waits for the user's answer, whether hovered or pinned, so that
// its answers stay under the pointer; else expanded while hovered or pinned, else
// showing a toast while there is one.
NotchMode notchMode(const Live& live);

// The visible body of the panel in a mode: centred on the screen, its top on the top edge.
Size bodySize(NotchMode mode, const NotchMetrics& metrics);

const char* name(NotchMode mode);

}  // namespace velmora
