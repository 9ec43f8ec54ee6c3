#pragma once

#include <chrono>
#include <functional>

namespace velmora::test {

// Serves Qt's event loop until done() holds or the timeout passes; returns done().
bool serveUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(3));

// Serves Qt's event loop for a while, for checks that nothing happens meanwhile.
void serveFor(std::chrono::milliseconds span);

}  // namespace velmora::test
