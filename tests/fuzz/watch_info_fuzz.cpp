// libFuzzer target for the watch description decoder: any bytes after the opcode must
// decode or be refused without a crash, and equality must stay reflexive and symmetric
// even on texts that are not valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "watch/watch_info.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto info = velmora::decodeWatchInfo(bytes);

    // The raw bytes as a text, valid UTF-8 or not, exercise normalisation directly.
    const velmora::WatchInfo raw{std::string(bytes.begin(), bytes.end()), "", 0, false, ""};
    if (!(raw == raw)) __builtin_trap();

    if (info) {
        if (!(*info == *info)) __builtin_trap();
        const velmora::WatchInfo copy = *info;
        if (!(copy == *info)) __builtin_trap();
        const velmora::WatchInfo rawModel{raw.model, info->os, info->battery, info->charging, info->name};
        if ((rawModel == *info) != (*info == rawModel)) __builtin_trap();
    }
    return 0;
}
