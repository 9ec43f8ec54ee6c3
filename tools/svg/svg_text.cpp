/*
 * Formats text and numbers for SVG output.
 */
#include "svg_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora::svg {

std::string xmlEscaped(std::string_view text) {
    std::string out;
    // Works on the source characters in one pass, so the ampersands it adds aren't escaped again.
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string fixed(double value, int decimals) {
    // Values that would round to zero lose their sign first: with two decimals, -0.004 is under
    // 0.005 and prints "0.00".
    if (std::abs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
    char text[48];
    const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return {text, static_cast<std::size_t>(std::max(length, 0))};
}

}  // namespace velmora::svg
