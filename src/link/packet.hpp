#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace velmora {

// The kinds of packet the watch writes; byte 0 of every packet.
enum class PacketOpcode : std::uint8_t {
    aim = 0,
    click = 1,
    rightClick = 2,
    scroll = 3,
    recenter = 4,
    pause = 5,
    info = 6,
    grab = 7,
};

// Fixed layout of every packet but `info`: opcode, two signed 16-bit values, and an
// optional unsigned 16-bit watch stamp, all little-endian.
struct Packet {
    static constexpr std::size_t kMinimumSize = 5;  // bytes
    static constexpr std::size_t kStampedSize = 7;  // bytes

    PacketOpcode opcode;
    std::int16_t value;
    std::int16_t second;
    std::optional<std::uint16_t> stamp;

    // Nothing for `info`, unknown opcodes and short packets.
    static std::optional<Packet> parse(std::span<const std::uint8_t> bytes);
};

inline std::uint16_t readUint16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// The watch stamp of a packet, when it has one.
inline std::optional<std::uint16_t> packetStamp(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < Packet::kStampedSize) return std::nullopt;
    return readUint16(bytes, 5);
}

}  // namespace velmora
