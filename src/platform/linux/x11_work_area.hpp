#pragma once

#include <vector>

#include <QRect>

namespace velmora::linux_platform {

// The work areas a desktop publishes on the X root window, in X pixels: one per monitor
// where it says so (_GTK_WORKAREAS_D<current desktop>, as mutter does for Xwayland), else
// the one of the whole screen (_NET_WORKAREA). Qt ignores both once there are two
// monitors. Empty without an X server or a desktop that publishes any. Main thread,
// with the application object.
std::vector<QRect> x11WorkAreas();

}  // namespace velmora::linux_platform
