/*
 * Generates replay scripts as lines of text from a seeded random generator. A script opens with
 * optional displays, a start and a power line, then mixes weighted commands with waits and ends in
 * a snapshot. The running time and aim angles carry over between commands, so stamps follow the
 * waits and aim moves in small steps.
 */
#include "support/random_session.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <random>

namespace velmora::test {
namespace {

// Same layout as packet() in packets.hpp, as hex text: ten digits, or fourteen with a stamp.
// hex(0, -300, 10) gives "00d4fe0a00".
std::string hex(std::uint8_t opcode, int value = 0, int second = 0, std::optional<int> stamp = {}) {
    char text[32];
    const auto v = static_cast<std::uint16_t>(value);
    const auto s = static_cast<std::uint16_t>(second);
    int n = std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x", opcode, v & 0xff, v >> 8, s & 0xff, s >> 8);
    if (stamp) {
        const auto t = static_cast<std::uint16_t>(*stamp);
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%02x%02x", t & 0xff, t >> 8);
    }
    return text;
}

constexpr const char* kInfo =
    "067b226d6f64656c223a225761746368362c31222c226f73223a2231302e31222c2262617474657279223a38302c"
    "226368617267696e67223a66616c73652c226e616d65223a224465736b227d";

}  // namespace

std::vector<std::string> randomSession(std::uint32_t number, std::size_t commands) {
    // Every choice draws from this one generator, so adding, removing or moving a draw changes the
    // rest of the script for a given number.
    std::mt19937 random(number);
    const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    // Both bounds are included, so the upper bound for an array index is its length minus one.
    const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<std::string> script;
    const auto say = [&](const std::string& line) { script.push_back(line); };

    if (chance(0.5)) {
        for (int i = between(1, 3); i > 0; --i) {
            say("display " + std::to_string(between(-2000, 2000)) + " " + std::to_string(between(-1000, 1000)) + " " +
                std::to_string(between(1, 2560)) + " " + std::to_string(between(1, 1440)));
        }
    }
    say("start " + std::to_string(between(0, 100000) / 100.0));
    say("power 5");

    double elapsed = 0;  // s, for the watch's stamps
    int left = 0;
    int up = 0;
    // Starting anywhere in the 16-bit range makes stamps wrap in some scripts: base 65500 after
    // 0.1 s is 65600, which hex() cuts to 64, "4000".
    const int stampBase = between(0, 65535);
    const auto stamp = [&](int earlier) -> std::optional<int> {
        // About four in ten packets that could carry a stamp go without one.
        if (chance(0.4)) return std::nullopt;
        return stampBase + static_cast<int>(elapsed * 1000) - earlier;
    };
    // Gaps: within a stream, across the filters' reset, past the watchdog, and long idle.
    constexpr std::array kGaps{0.004, 0.01, 0.01, 0.01, 0.02, 0.05, 0.21, 0.25, 0.35, 1.0, 1.6, 3.0, 45.0, 400.0};

    for (std::size_t i = 0; i < commands; ++i) {
        // The thresholds below read as percentages: under 55 is aim, 55 to 59 a click. From 94 up
        // no command is written, leaving at most a wait.
        const int kind = between(0, 99);
        if (kind < 55) {
            // A walk of at most 300 per step, clamped so that hex() never wraps an angle from one
            // extreme to the other.
            left = std::clamp(left + between(-300, 300), -32768, 32767);
            up = std::clamp(up + between(-300, 300), -32768, 32767);
            // The shift of up to 20 ms either way can put stamps out of order when samples are
            // close together.
            say("write " + hex(0, left, up, stamp(between(-20, 20))));
        } else if (kind < 60) {
            say("write " + hex(1, 0, 0, stamp(between(0, 200))));
        } else if (kind < 63) {
            say("write " + hex(2));
        } else if (kind < 66) {
            say("write " + hex(3, between(-500, 500)));
        } else if (kind < 68) {
            say("write " + hex(4));
        } else if (kind < 72) {
            say("write " + hex(5, between(0, 1)));
        } else if (kind < 78) {
            // Hold and release are drawn independently, so repeated holds and releases without a
            // hold occur.
            say("write " + hex(7, between(0, 1), 0, stamp(between(0, 500))));
        } else if (kind < 80) {
            say("unsubscribe");
        } else if (kind < 82) {
            // 5 fills three of the eight places, so it comes up more often than the rest.
            say("power " + std::to_string(std::array{0, 1, 2, 3, 4, 5, 5, 5}[static_cast<std::size_t>(between(0, 7))]));
        } else if (kind < 85) {
            say("snapshot");
        } else if (kind < 86) {
            say(std::string("choose Pointer Speed > ") + std::array{"Slow", "Normal", "Fast", "Fastest"}[between(0, 3)]);
        } else if (kind < 87) {
            say(std::string("choose Steadiness > ") + std::array{"Steadier", "Normal", "More Responsive"}[between(0, 2)]);
        } else if (kind < 89) {
            say("cursor " + std::to_string(between(-100, 3000)) + " " + std::to_string(between(-100, 2000)));
        } else if (kind < 91) {
            say("mouse " + std::to_string(between(0, 1440)) + " " + std::to_string(between(800, 900)));
        } else if (kind < 92) {
            say(std::string("write ") + kInfo);
        } else if (kind < 93) {
            // One line with several payloads, the aim repeating the current angles.
            say("write " + hex(0, left, up) + " " + hex(1) + " none empty");
        } else if (kind < 94) {
            say("choose Keep Notch Panel Open");
        }
        // One command in ten gets no wait, so the next follows at the same script time.
        if (chance(0.9)) {
            const double gap = kGaps[static_cast<std::size_t>(between(0, kGaps.size() - 1))] *
                               std::uniform_real_distribution<double>(0.5, 1.5)(random);
            // Advances by the same gap the wait line names, which keeps stamps in step with the
            // script.
            elapsed += gap;
            char line[48];
            std::snprintf(line, sizeof line, "wait %.5f", gap);
            say(line);
        }
    }
    // Ends each script with a snapshot, even when `commands` is 0.
    say("snapshot");
    return script;
}

}  // namespace velmora::test
