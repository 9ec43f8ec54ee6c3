/*
 * Narrows the rectangle from outside: whole rows are compared from the top and the bottom first,
 * then columns are searched only in the rows between them.
 */
#include "platform/linux/panel/image_difference.hpp"

#include <cstdint>
#include <cstring>

#include <QImage>

namespace velmora::linux_platform {

QRect differingPixels(const QImage& a, const QImage& b) {
    const int width = a.width(), height = a.height();
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    auto rowDiffers = [&](int y) { return std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0; };
    int top = 0;
    while (top < height && !rowDiffers(top)) ++top;
    if (top == height) return {};
    // This scan needs no bound, since it stops at the row `top` at the latest, which is known to
    // differ.
    int bottom = height - 1;
    while (!rowDiffers(bottom)) --bottom;
    int left = width, right = -1;
    // Each row is searched only outside the span found so far. With width 10 and differences at
    // (3,2) and (7,5), left ends at 3 and right at 7, which gives {3, 2, 5, 4}.
    for (int y = top; y <= bottom; ++y) {
        const auto* pa = reinterpret_cast<const std::uint32_t*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const std::uint32_t*>(b.constScanLine(y));
        for (int x = 0; x < left; ++x)
            if (pa[x] != pb[x]) {
                left = x;
                break;
            }
        for (int x = width - 1; x > right; --x)
            if (pa[x] != pb[x]) {
                right = x;
                break;
            }
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace velmora::linux_platform
