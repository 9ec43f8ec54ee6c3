/*
 * Turns raw bytes into a Packet once their count covers the opcode and both values.
 */
#include "link/packet.hpp"

namespace velmora {

std::optional<Packet> Packet::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kMinimumSize) return std::nullopt;
    const std::uint8_t opcode = bytes[0];
    if (opcode > static_cast<std::uint8_t>(PacketOpcode::grab) ||
        opcode == static_cast<std::uint8_t>(PacketOpcode::info)) {
        return std::nullopt;
    }
    // Bytes 2C 01 read as 0x012C, or 300; 9C FF read as 0xFF9C, which the cast makes -100.
    return Packet{static_cast<PacketOpcode>(opcode), static_cast<std::int16_t>(readUint16(bytes, 1)),
                  static_cast<std::int16_t>(readUint16(bytes, 3)), packetStamp(bytes)};
}

}  // namespace velmora
