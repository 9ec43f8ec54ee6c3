#pragma once

#include <string>

namespace velmora::test {

// One output of a compositor's layout, in logical pixels.
struct OutputLayout {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A compositor a test started for itself.
class WaylandCompositor {
public:
    virtual ~WaylandCompositor() = default;
    // For WAYLAND_DISPLAY: the socket's full path.
    virtual const std::string& socket() const = 0;
};

}  // namespace velmora::test
