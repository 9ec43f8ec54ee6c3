#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <QRect>

struct xcb_connection_t;

namespace velmora::linux_platform {

// The work areas a desktop publishes on the X root window, in X pixels: one per monitor
// where it says so (_GTK_WORKAREAS_D<current desktop>, as mutter does for Xwayland), else
// the one of the whole screen (_NET_WORKAREA). Qt ignores both once there are two
// monitors. Read on Qt's own X connection; the atoms are asked for once, so a reading
// costs two or three round trips. Main thread, with the application object.
class X11WorkAreas {
public:
    // Empty without an X server or a desktop that publishes any.
    std::vector<QRect> read();

private:
    std::uint32_t atom(xcb_connection_t* c, const std::string& name);

    std::map<std::string, std::uint32_t> atoms_;
};

}  // namespace velmora::linux_platform
