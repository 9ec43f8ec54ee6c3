#pragma once

#include <QRect>

class QImage;

namespace velmora::linux_platform {

// The smallest rectangle holding every pixel in which two 32-bit images of one size
// differ; empty when they are the same. Used for damage: the content may draw faint
// pixels (a fading card) outside the opaque body, and those must be repainted too.
QRect differingPixels(const QImage& a, const QImage& b);

}  // namespace velmora::linux_platform
