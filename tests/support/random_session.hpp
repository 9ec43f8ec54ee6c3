#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test {

// A replay script of a random evening with a watch: displays, aim samples with and
// without stamps, clicks, scrolls, drags, pauses, departures, power changes, menu
// picks and gaps from a few milliseconds to minutes. The same number gives the same
// script.
std::vector<std::string> randomSession(std::uint32_t number, std::size_t commands);

}  // namespace velmora::test
