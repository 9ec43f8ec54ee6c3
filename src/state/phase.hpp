#pragma once

namespace velmora {

// The link phase as the Receiver last published it.
enum class Phase { waiting, live, paused, idle };

// A short notice shown for a moment on the notch panel.
enum class Toast { connected, lost, centered, paused, resumed, notPaired };

const char* name(Phase phase);
const char* name(Toast toast);

}  // namespace velmora
