#include "link/advertised_name.hpp"

#include <cstddef>

#include <utf8proc.h>

namespace velmora {
namespace {

constexpr std::size_t kMaxClusters = 24;
// A legacy scan response is 31 bytes; its name field takes two for length and type.
// bluetoothd cuts a longer name at this many bytes, wherever a character falls.
constexpr std::size_t kMaxBytes = 29;
constexpr const char* kFallbackName = "Linux";

}  // namespace

std::string advertisedName(const std::optional<std::string>& hostName) {
    if (!hostName || hostName->empty()) return kFallbackName;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(hostName->data());
    const auto length = static_cast<utf8proc_ssize_t>(hostName->size());
    utf8proc_ssize_t offset = 0;
    utf8proc_ssize_t wholeClusters = 0;  // bytes up to the end of the last whole cluster
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t breakState = 0;
    std::size_t clusters = 0;
    while (offset < length) {
        utf8proc_int32_t codepoint = 0;
        const utf8proc_ssize_t width = utf8proc_iterate(bytes + offset, length - offset, &codepoint);
        // A name that is not valid UTF-8 is cut before the first bad byte.
        if (width <= 0) {
            wholeClusters = offset;
            break;
        }
        if (previous < 0 || utf8proc_grapheme_break_stateful(previous, codepoint, &breakState)) {
            wholeClusters = offset;
            if (clusters == kMaxClusters) break;
            ++clusters;
        }
        if (static_cast<std::size_t>(offset + width) > kMaxBytes) break;
        previous = codepoint;
        offset += width;
    }
    // The cluster in progress is whole only when the name ended with it.
    if (offset == length) wholeClusters = offset;
    if (wholeClusters == 0) return kFallbackName;
    return hostName->substr(0, static_cast<std::size_t>(wholeClusters));
}

}  // namespace velmora
