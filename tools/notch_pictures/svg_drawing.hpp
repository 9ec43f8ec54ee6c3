#pragma once

#include <string>
#include <vector>

#include "platform/geometry.hpp"
#include "platform/sim/sim_canvas.hpp"

namespace velmora {

// What a recording canvas drew, as an SVG document of `size` points on a light backdrop.
// Texts use a monospaced face, whose advance matches the recording canvas's metrics, and
// are cut with an ellipsis where the canvas was asked to cut them. Symbols have no
// shapes in the recording: each shows as the outline of its box, its name as a tooltip.
std::string svgDrawing(const std::vector<sim::DrawOp>& ops, Size size);

// An SVG path's data for a path; arcs become SVG arc commands.
std::string svgPathData(const Path& path);

}  // namespace velmora
