/*
 * Builds the byte packets a watch sends, for tests to write to the code under test. The fixed
 * packets go through packet(), which lays out an opcode and little-endian 16-bit fields; info()
 * instead puts raw text after its opcode.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::test {

using Bytes = std::vector<std::uint8_t>;

inline void appendInt16(Bytes& b, int value) {
    // Keeps the low 16 bits in two's complement: -300 becomes 0xfed4 and goes out as d4 fe.
    const auto v = static_cast<std::uint16_t>(value);
    b.push_back(static_cast<std::uint8_t>(v & 0xff));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A fixed-layout packet: opcode, value, second value and an optional stamp.
inline Bytes packet(std::uint8_t opcode, int value = 0, int second = 0,
                    std::optional<std::uint16_t> stamp = std::nullopt) {
    Bytes b{opcode};
    appendInt16(b, value);
    appendInt16(b, second);
    // Five bytes without a stamp, seven with one; no stamp is not the same as stamp 0.
    if (stamp) appendInt16(b, *stamp);
    return b;
}

// Angles in degrees, sent in hundredths as the watch does.
inline Bytes aim(double left, double up, std::optional<std::uint16_t> stamp = std::nullopt) {
    // The casts drop fractions toward zero, and values past 327.67 degrees wrap. aim(1.5, -3)
    // gives 150 and -300: 00 96 00 d4 fe.
    return packet(0, static_cast<int>(left * 100), static_cast<int>(up * 100), stamp);
}
inline Bytes click(std::optional<std::uint16_t> stamp = std::nullopt) { return packet(1, 0, 0, stamp); }
inline Bytes rightClick(std::optional<std::uint16_t> stamp = std::nullopt) { return packet(2, 0, 0, stamp); }
inline Bytes scroll(int pixels) { return packet(3, pixels); }
inline Bytes recenter() { return packet(4); }
inline Bytes pause(bool on) { return packet(5, on ? 1 : 0); }
inline Bytes grab(bool hold, std::optional<std::uint16_t> stamp = std::nullopt) {
    return packet(7, hold ? 1 : 0, 0, stamp);
}
inline Bytes info(std::string_view json) {
    // Braces make one byte of value 6; the text follows with no length or terminator.
    Bytes b{6};
    b.insert(b.end(), json.begin(), json.end());
    return b;
}

}  // namespace velmora::test
