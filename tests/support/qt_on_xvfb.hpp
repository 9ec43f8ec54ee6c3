#pragma once

#include <string>

#include "support/qt_event_loop.hpp"

namespace velmora::test {

// Linked into a test program, this runs every test inside one QApplication on a private
// Xvfb (no compositing manager, no window manager, no tray), started before the first
// test and stopped after the last.

// The Xvfb's display name, ":N".
const std::string& qtDisplayName();

}  // namespace velmora::test
