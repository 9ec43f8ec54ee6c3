// The packet vectors shared with the web page's encoder tests: each row's bytes decode to
// its gesture, and the builders the other tests write packets with make the same bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "link/packet.hpp"
#include "support/packets.hpp"
#include "watch/watch_info.hpp"

namespace velmora::test {
namespace {

nlohmann::json loadVectors() {
    std::ifstream file(VELMORA_PACKET_VECTORS);
    // ASSERT_TRUE cannot be used in a function that returns a value, so this only records the
    // failure. Parsing the unreadable file then throws, which ends the test.
    EXPECT_TRUE(file) << "cannot read " << VELMORA_PACKET_VECTORS;
    return nlohmann::json::parse(file)["packets"];
}

// A row gives its bytes in one of two forms. With "text" they are the info opcode followed by the
// text's UTF-8 bytes; otherwise "bytes" holds hex pairs.
Bytes bytesOf(const nlohmann::json& row) {
    Bytes bytes;
    if (row.contains("text")) {
        bytes.push_back(static_cast<std::uint8_t>(PacketOpcode::info));
        for (const char c : row["text"].get<std::string>()) bytes.push_back(static_cast<std::uint8_t>(c));
        return bytes;
    }
    const std::string hex = row["bytes"];
    // Each step covers two digits and one separator, which is skipped unread. For "01 00 ff", 8
    // characters long, the pairs start at 0, 3 and 6 and give three bytes.
    for (std::size_t at = 0; at < hex.size(); at += 3) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

std::optional<std::uint16_t> stampOf(const nlohmann::json& row) {
    // The key must be there even when there is no stamp, written as null, because operator[] on a
    // const json object is undefined for an absent key. Info rows never get here.
    if (row["stamp"].is_null()) return std::nullopt;
    return row["stamp"].get<std::uint16_t>();
}

// Checks a fixed-layout packet against its gesture; returns what the builders make of it.
Bytes checkFixed(const Packet& packet, const nlohmann::json& gesture, std::optional<std::uint16_t> stamp) {
    const std::string kind = gesture["kind"];
    EXPECT_EQ(packet.stamp, stamp);
    if (kind == "aim") {
        EXPECT_EQ(packet.opcode, PacketOpcode::aim);
        // Angles travel as whole hundredths, so a value of 1050 stands for 10.5.
        EXPECT_DOUBLE_EQ(packet.value / 100.0, gesture["left"].get<double>());
        EXPECT_DOUBLE_EQ(packet.second / 100.0, gesture["up"].get<double>());
        return aim(gesture["left"], gesture["up"], stamp);
    }
    if (kind == "click" || kind == "rightClick") {
        EXPECT_EQ(packet.opcode, kind == "click" ? PacketOpcode::click : PacketOpcode::rightClick);
        return kind == "click" ? click(stamp) : rightClick(stamp);
    }
    if (kind == "grab") {
        EXPECT_EQ(packet.opcode, PacketOpcode::grab);
        // A nonzero value of either sign counts as holding.
        EXPECT_EQ(packet.value != 0, gesture["hold"].get<bool>());
        return grab(gesture["hold"], stamp);
    }
    if (kind == "scroll") {
        EXPECT_EQ(packet.opcode, PacketOpcode::scroll);
        EXPECT_EQ(packet.value, gesture["pixels"].get<int>());
        // The stamp is not handed to the builder here, unlike for the kinds above.
        return scroll(gesture["pixels"]);
    }
    // The last kind is checked rather than assumed, so a row with an unknown kind fails and shows
    // its name.
    EXPECT_EQ(kind, "recenter");
    EXPECT_EQ(packet.opcode, PacketOpcode::recenter);
    return recenter();
}

TEST(PacketVectors, EachDecodesToItsGestureAndTheTestBuildersMakeTheSameBytes) {
    const nlohmann::json rows = loadVectors();
    // With no rows the loop below would check nothing and the test would pass.
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row["what"].get<std::string>());
        const Bytes bytes = bytesOf(row);
        const nlohmann::json& gesture = row["gesture"];
        if (gesture["kind"] == "info") {
            // Taking a subspan from 1 needs at least one byte, so this has to stop the test and
            // not just record a failure.
            ASSERT_FALSE(bytes.empty());
            EXPECT_EQ(bytes[0], static_cast<std::uint8_t>(PacketOpcode::info));
            const auto decoded = decodeWatchInfo(std::span(bytes).subspan(1));
            ASSERT_TRUE(decoded);
            const nlohmann::json& d = gesture["description"];
            EXPECT_EQ(decoded->model, d["model"]);
            EXPECT_EQ(decoded->os, d["os"]);
            EXPECT_EQ(decoded->battery, d["battery"]);
            EXPECT_EQ(decoded->charging, d["charging"]);
            EXPECT_EQ(decoded->name, d["name"]);
            // A description is compared field by field and not rebuilt, since the same JSON object
            // can be written in more than one way.
            continue;
        }
        const auto packet = Packet::parse(bytes);
        ASSERT_TRUE(packet);
        // Closes the circle: bytes to packet, packet checked against the gesture, gesture back to
        // bytes. A decoder and a builder that share a mistake still fail, because the bytes come
        // from the shared file.
        EXPECT_EQ(checkFixed(*packet, gesture, stampOf(row)), bytes);
    }
}

}  // namespace
}  // namespace velmora::test
