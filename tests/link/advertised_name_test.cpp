/*
 * Runs advertisedName over a table of host names and compares the result with the exact text
 * expected, then checks its length in bytes on its own. The rows cover both limits, 24 characters
 * and 29 bytes, and a character here is what a reader sees as one, so accents, joined emoji and
 * flags are kept or dropped whole. Missing, empty or wholly undecodable names fall back to a fixed
 * one.
 */
#include "link/advertised_name.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct NameCase {
    const char* what;
    std::optional<std::string> host;
    std::string advertised;
};

class AdvertisedNameTest : public ::testing::TestWithParam<NameCase> {};

// bluetoothd puts the name in a 29-byte field and cuts it there, wherever a character
// falls; the name handed to it must already fit on a character boundary.
TEST_P(AdvertisedNameTest, KeepsAtMost24WholeCharactersThatFit29Bytes) {
    const std::string name = advertisedName(GetParam().host);
    EXPECT_EQ(name, GetParam().advertised);
    // Checked apart from the table, so a row whose expected text is itself too long also fails.
    EXPECT_LE(name.size(), 29u);
}

// Byte counts decide most of the non-ASCII rows. Thirteen two-byte letters and an e make 27, and
// the accented e needs 3 more, so it goes as a whole. Nine Japanese characters of 3 bytes make 27,
// and a tenth would make 30. One laptop emoji is 4 + 3 + 4 = 11 bytes, so after the ten of "My
// laptop " one fits at 21 and a second would reach 32.
INSTANTIATE_TEST_SUITE_P(
    Names, AdvertisedNameTest,
    ::testing::Values(
        NameCase{"no host name", std::nullopt, "Linux"},
        NameCase{"empty host name", "", "Linux"},
        NameCase{"short", "Studio", "Studio"},
        NameCase{"30 ASCII letters", "abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx"},
        NameCase{"exactly 24", "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},
        NameCase{"e and a combining accent are one character",
                 std::string(23, 'a') + "e\u0301xyz", std::string(23, 'a') + "e\u0301"},
        NameCase{"a combining accent past byte 29 takes its letter with it",
                 "ЖЖЖЖЖЖЖЖЖЖЖЖЖee\u0301", "ЖЖЖЖЖЖЖЖЖЖЖЖЖe"},
        NameCase{"Cyrillic: byte 29 falls inside a letter", "Мой компьютер Ивановича",
                 "Мой компьютер И"},
        NameCase{"Cyrillic that fills 29 bytes exactly", "Компьютер Ивана", "Компьютер Ивана"},
        NameCase{"Japanese: nine whole characters", "山田太郎のデスクトップパソコン", "山田太郎のデスクト"},
        NameCase{"an emoji sequence that does not fit is left out whole",
                 "My laptop \U0001F469\u200D\U0001F4BB\U0001F469\u200D\U0001F4BB",
                 "My laptop \U0001F469\u200D\U0001F4BB"},
        NameCase{"a family emoji after 23 letters does not fit",
                 std::string(23, 'a') + "\U0001F468\u200D\U0001F469\u200D\U0001F467!",
                 std::string(23, 'a')},
        NameCase{"flags are pairs of regional indicators", "Ordinateur de Zoé 🇫🇷🇫🇷",
                 "Ordinateur de Zoé 🇫🇷"},
        NameCase{"cut before a byte that is not UTF-8", "Bad\xff name", "Bad"},
        NameCase{"nothing valid at all", "\xff\xfe", "Linux"}),
    [](const ::testing::TestParamInfo<NameCase>& row) { return std::to_string(row.index); });

}  // namespace
}  // namespace velmora
