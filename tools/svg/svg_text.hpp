#pragma once

#include <string>
#include <string_view>

namespace velmora::svg {

// Text made safe for SVG content and attribute values.
std::string xmlEscaped(std::string_view text);

// A number with a fixed count of decimals that never reads "-0".
std::string fixed(double value, int decimals);

}  // namespace velmora::svg
