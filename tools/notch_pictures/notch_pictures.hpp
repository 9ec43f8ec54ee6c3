#pragma once

#include <string>
#include <vector>

#include "notch/notch_mode.hpp"
#include "platform/geometry.hpp"
#include "platform/sim/sim_canvas.hpp"

namespace velmora {

// The notch panel in one situation, drawn on the recording canvas at rest.
struct NotchPicture {
    std::string name;
    NotchMode mode;
    // Where the body sits in the picture when drawn as its mode says.
    Rect body;
    // What was drawn, body first, on a canvas of the panel's size.
    std::vector<sim::DrawOp> ops;
};

// The panel collapsed while waiting, showing a toast, expanded by hovering with a watch
// streaming, and pinned open; on a 1512 × 982 screen with a 200 × 32 camera notch.
std::vector<NotchPicture> notchPictures();

}  // namespace velmora
