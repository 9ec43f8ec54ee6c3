#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace velmora::test {

// Linked into a test program, this runs every test inside one QApplication on a private
// Xvfb (no compositing manager, no window manager, no tray), started before the first
// test and stopped after the last.

// The Xvfb's display name, ":N".
const std::string& qtDisplayName();

// Serves Qt's event loop until done() holds or the timeout passes; returns done().
bool serveUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(3));

// Serves Qt's event loop for a while, for checks that nothing happens meanwhile.
void serveFor(std::chrono::milliseconds span);

}  // namespace velmora::test
