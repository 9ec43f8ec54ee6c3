#pragma once

#include <QIcon>

namespace velmora::linux_platform {

// The program's icon: the pointer with rays in white on a dark rounded square, as in
// resources/velmora.svg. Needs the application object.
QIcon applicationIcon();

}  // namespace velmora::linux_platform
