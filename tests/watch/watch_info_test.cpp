/*
 * Checks how a watch's JSON description becomes a WatchInfo record and when two such records count
 * as equal. Payload text goes through a small byte adapter into decodeWatchInfo; accepted payloads
 * are then compared field by field, byte for byte, while rejected ones must give an empty
 * optional. The equality tests build records directly and expect operator== to be looser than
 * bytes, treating canonically equivalent Unicode texts as the same. The last test joins both
 * halves: two spellings of one name stay different after decoding, yet their records are equal.
 */
#include "watch/watch_info.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in WatchInfo's
// own namespace; inside the unnamed namespace below it would not be found. It prints the texts
// unescaped, so two names that differ only in normal form can look alike in a failure message.
void PrintTo(const WatchInfo& info, std::ostream* out) {
    *out << "{model=\"" << info.model << "\", os=\"" << info.os << "\", battery=" << info.battery
         << ", charging=" << info.charging << ", name=\"" << info.name << "\"}";
}

namespace {

using namespace std::string_literals;

// The length comes from the view and not from a terminator, so an empty payload arrives as zero
// bytes and a NUL inside the text would not cut it short. The span only borrows the bytes, so the
// text must live until decoding returns.
std::optional<WatchInfo> decode(std::string_view text) {
    return decodeWatchInfo(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Byte-exact, unlike operator==: decoding must keep the texts as the watch sent them.
void expectSameFields(const WatchInfo& actual, const WatchInfo& expected) {
    // Non-fatal checks, so one run reports each field that differs, not just the first.
    EXPECT_EQ(actual.model, expected.model);
    EXPECT_EQ(actual.os, expected.os);
    EXPECT_EQ(actual.battery, expected.battery);
    EXPECT_EQ(actual.charging, expected.charging);
    EXPECT_EQ(actual.name, expected.name);
}

// The baseline record. The plain payload decodes to it, and the first equality cases change one
// field of it at a time, so a wrong result points at that field.
const WatchInfo kSixOne{"Watch6,1", "10.1", 80, false, "My Watch"};

// The payload is a std::string because one case is put together at run time, with 100000 opening
// and 100000 closing brackets.
struct Decoded {
    const char* story;
    std::string json;
    WatchInfo expected;
};

// Covers what the decoder must tolerate: key order, whitespace, unknown keys of whatever type, and
// the full signed 64-bit range for the battery. The bracket case also guards against a parser that
// recurses once per level and runs out of stack.
TEST(WatchInfoDecoding, AcceptsEveryWellFormedDescription) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // Taken from numeric_limits because C++ has no negative literals: -9223372036854775808 is a
    // minus applied to 9223372036854775808, which does not fit a signed 64-bit integer.
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const Decoded cases[] = {
        {"the plain description",
         R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"My Watch"})", kSixOne},
        {"an extra key is ignored",
         R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"My Watch","band":"red"})",
         kSixOne},
        {"keys in another order",
         R"({"name":"My Watch","charging":false,"battery":80,"os":"10.1","model":"Watch6,1"})", kSixOne},
        {"whitespace around and between tokens",
         " \n\t{ \"model\" : \"Watch6,1\" ,\r\n\"os\":\"10.1\", \"battery\" : 80 , \"charging\":false,"
         "\"name\":\"My Watch\" } \n",
         kSixOne},
        {"ignored keys may hold anything, even a null or nested values",
         R"({"x":null,"y":[1,{"z":[]}],"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"My Watch"})",
         kSixOne},
        {"charging and a negative battery",
         R"({"model":"Watch7,5","os":"11.0","battery":-1,"charging":true,"name":"Trail"})",
         {"Watch7,5", "11.0", -1, true, "Trail"}},
        {"the largest battery", R"({"model":"","os":"","battery":9223372036854775807,"charging":false,"name":""})",
         {"", "", kMax, false, ""}},
        {"the smallest battery", R"({"model":"","os":"","battery":-9223372036854775808,"charging":false,"name":""})",
         {"", "", kMin, false, ""}},
        {"minus zero is zero", R"({"model":"m","os":"o","battery":-0,"charging":false,"name":"n"})",
         {"m", "o", 0, false, "n"}},
        {"escapes become the characters they stand for",
         R"({"model":"W\"6\\1","os":"\u00e9\ud83d\ude00","battery":1,"charging":false,"name":"a\u0000b\n"})",
         {"W\"6\\1", "\xC3\xA9\xF0\x9F\x98\x80", 1, false, "a\0b\n"s}},
        {"raw UTF-8 texts are kept as sent, not normalised",
         "{\"model\":\"m\",\"os\":\"o\",\"battery\":5,\"charging\":false,\"name\":\"Jose\xCC\x81's\"}",
         {"m", "o", 5, false, "Jose\xCC\x81's"}},
        {"a deeply nested ignored value",
         R"({"model":"m","os":"o","battery":5,"charging":false,"name":"n","deep":)" + std::string(100000, '[') +
             std::string(100000, ']') + "}",
         {"m", "o", 5, false, "n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        const auto info = decode(c.json);
        // Must be fatal: the next line dereferences the optional. The first payload that fails to
        // decode therefore ends the test, and the cases after it do not run.
        ASSERT_TRUE(info.has_value());
        expectSameFields(*info, c.expected);
    }
}

// Holds no reason for the refusal, because decoding reports only an empty optional.
struct Rejected {
    const char* story;
    std::string json;
};

// An exception escaping the decoder would fail this test too, so malformed input has to be turned
// into an empty optional inside it.
TEST(WatchInfoDecoding, RejectsEverythingElseWithoutThrowing) {
    // Payloads with bad bytes are ordinary literals, because a raw literal would keep \x80 as four
    // characters. Each breaks one UTF-8 rule: C0 AF spells "/" (0x2F) in two bytes instead of one,
    // ED A0 80 encodes the surrogate U+D800, and F4 90 80 80 gives U+110000. Among the battery
    // values, 18446744073709551616 is 2^64, which would wrap to 0 if it were cut to 64 bits. The
    // last case shows that an ignored key escapes the type checks but not the UTF-8 check.
    const Rejected cases[] = {
        // Missing keys.
        {"no model", R"({"os":"10.1","battery":80,"charging":false,"name":"My Watch"})"},
        {"no os", R"({"model":"Watch6,1","battery":80,"charging":false,"name":"My Watch"})"},
        {"no battery", R"({"model":"Watch6,1","os":"10.1","charging":false,"name":"My Watch"})"},
        {"no charging", R"({"model":"Watch6,1","os":"10.1","battery":80,"name":"My Watch"})"},
        {"no name", R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false})"},
        {"keys differ in case", R"({"Model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"My Watch"})"},
        {"a key with a blank", R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name ":"My Watch"})"},
        // Nulls and wrong types.
        {"model null", R"({"model":null,"os":"10.1","battery":80,"charging":false,"name":"My Watch"})"},
        {"model a number", R"({"model":6,"os":"10.1","battery":80,"charging":false,"name":"My Watch"})"},
        {"os an array", R"({"model":"Watch6,1","os":["10.1"],"battery":80,"charging":false,"name":"My Watch"})"},
        {"name an object", R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":{}})"},
        {"name null", R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":null})"},
        {"battery a string", R"({"model":"Watch6,1","os":"10.1","battery":"80","charging":false,"name":"My Watch"})"},
        {"battery null", R"({"model":"Watch6,1","os":"10.1","battery":null,"charging":false,"name":"My Watch"})"},
        {"battery a boolean", R"({"model":"Watch6,1","os":"10.1","battery":true,"charging":false,"name":"My Watch"})"},
        {"battery fractional", R"({"model":"Watch6,1","os":"10.1","battery":80.5,"charging":false,"name":"My Watch"})"},
        {"battery one past the largest",
         R"({"model":"Watch6,1","os":"10.1","battery":9223372036854775808,"charging":false,"name":"My Watch"})"},
        {"battery one below the smallest",
         R"({"model":"Watch6,1","os":"10.1","battery":-9223372036854775809,"charging":false,"name":"My Watch"})"},
        {"battery beyond 64 bits unsigned",
         R"({"model":"Watch6,1","os":"10.1","battery":18446744073709551616,"charging":false,"name":"My Watch"})"},
        // The parser reads a written fraction or exponent as floating point, not as a whole number.
        {"battery with a zero fraction",
         R"({"model":"Watch6,1","os":"10.1","battery":80.0,"charging":false,"name":"My Watch"})"},
        {"battery with an exponent", R"({"model":"Watch6,1","os":"10.1","battery":8e1,"charging":false,"name":"My Watch"})"},
        {"charging a number", R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":1,"name":"My Watch"})"},
        {"charging null", R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":null,"name":"My Watch"})"},
        {"charging a string", R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":"true","name":"My Watch"})"},
        // Not an object.
        {"empty payload", ""},
        {"only whitespace", " \n"},
        {"a top-level array",
         R"([{"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"My Watch"}])"},
        {"a top-level string", R"("Watch6,1")"},
        {"a top-level number", "80"},
        {"a top-level null", "null"},
        // Not JSON.
        {"truncated", R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"My Watch")"},
        {"a trailing comma", R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"My Watch",})"},
        {"trailing text", R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"My Watch"}x)"},
        {"two objects", R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"My Watch"}{})"},
        {"single quotes", R"({'model':'Watch6,1','os':'10.1','battery':80,'charging':false,'name':'My Watch'})"},
        {"a comment", R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"My Watch"/**/})"},
        {"a leading zero", R"({"model":"Watch6,1","os":"10.1","battery":080,"charging":false,"name":"My Watch"})"},
        {"a raw control character in a text",
         "{\"model\":\"Watch6,1\",\"os\":\"10.1\",\"battery\":80,\"charging\":false,\"name\":\"My\x01Watch\"}"},
        {"unclosed nesting", R"({"model":"m","os":"o","battery":5,"charging":false,"name":"n","deep":)" +
                                 std::string(100000, '[')},
        // Invalid UTF-8 or unpaired surrogates in a text.
        {"a stray continuation byte",
         "{\"model\":\"Watch6,1\",\"os\":\"10.1\",\"battery\":80,\"charging\":false,\"name\":\"\x80\"}"},
        {"a byte that never occurs in UTF-8",
         "{\"model\":\"\xFF\",\"os\":\"10.1\",\"battery\":80,\"charging\":false,\"name\":\"My Watch\"}"},
        {"a truncated sequence",
         "{\"model\":\"Watch6,1\",\"os\":\"\xC3\",\"battery\":80,\"charging\":false,\"name\":\"My Watch\"}"},
        {"an overlong encoding",
         "{\"model\":\"Watch6,1\",\"os\":\"10.1\",\"battery\":80,\"charging\":false,\"name\":\"\xC0\xAF\"}"},
        {"an encoded surrogate",
         "{\"model\":\"Watch6,1\",\"os\":\"10.1\",\"battery\":80,\"charging\":false,\"name\":\"\xED\xA0\x80\"}"},
        {"a code point beyond U+10FFFF",
         "{\"model\":\"Watch6,1\",\"os\":\"10.1\",\"battery\":80,\"charging\":false,\"name\":\"\xF4\x90\x80\x80\"}"},
        {"an unpaired high surrogate escape",
         R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"\ud800"})"},
        {"an unpaired low surrogate escape",
         R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"\udc00x"})"},
        {"invalid UTF-8 in an ignored key",
         "{\"model\":\"Watch6,1\",\"os\":\"10.1\",\"battery\":80,\"charging\":false,\"name\":\"n\",\"x\":\"\xFE\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        // Non-fatal, unlike the check in the accepting test: nothing is dereferenced here, so one
        // run lists every payload that was wrongly accepted.
        EXPECT_FALSE(decode(c.json).has_value());
    }
}

// The expected result is stated once and applied to both operand orders and to the negated
// operator.
struct Comparison {
    const char* story;
    WatchInfo a;
    WatchInfo b;
    bool equal;
};

// Canonical equivalence is what NFC or NFD normalisation would make identical; case, different
// accents and compatibility forms still count as differences.
TEST(WatchInfoEquality, ComparesFieldsAndTextsByCanonicalEquivalence) {
    // The dot below (CC A3) and the acute (CC 81) have different combining classes, so normalising
    // sorts them into one order whichever came first. The ligature EF AC 81 turns into "fi" only
    // under compatibility normalisation, hence unequal. "\xC3\xA9\0a"s is the four bytes C3 A9 00
    // 61, and a comparison that stopped at the NUL would miss a against b. FF against FE must
    // differ, which rules out replacing invalid bytes with one common character before comparing.
    const Comparison cases[] = {
        {"identical records", kSixOne, kSixOne, true},
        {"another model", kSixOne, {"Watch6,2", "10.1", 80, false, "My Watch"}, false},
        {"another os", kSixOne, {"Watch6,1", "10.2", 80, false, "My Watch"}, false},
        {"another battery", kSixOne, {"Watch6,1", "10.1", 79, false, "My Watch"}, false},
        {"only charging differs", kSixOne, {"Watch6,1", "10.1", 80, true, "My Watch"}, false},
        {"another name", kSixOne, {"Watch6,1", "10.1", 80, false, "My watch"}, false},
        {"precomposed and decomposed e-acute in the name", {"m", "o", 1, false, "Ren\xC3\xA9"},
         {"m", "o", 1, false, "Rene\xCC\x81"}, true},
        {"precomposed and decomposed in the model", {"W\xC3\xA9", "o", 1, false, "n"},
         {"We\xCC\x81", "o", 1, false, "n"}, true},
        {"precomposed and decomposed in the os", {"m", "\xC3\xA9", 1, false, "n"},
         {"m", "e\xCC\x81", 1, false, "n"}, true},
        {"a different accent", {"m", "o", 1, false, "\xC3\xA9"}, {"m", "o", 1, false, "\xC3\xA8"}, false},
        {"combining marks in either canonical order", {"m", "o", 1, false, "a\xCC\xA3\xCC\x81"},
         {"m", "o", 1, false, "a\xCC\x81\xCC\xA3"}, true},
        {"the angstrom sign and A with ring", {"m", "o", 1, false, "\xE2\x84\xAB"},
         {"m", "o", 1, false, "\xC3\x85"}, true},
        {"a Hangul syllable and its jamo", {"m", "o", 1, false, "\xED\x95\x9C"},
         {"m", "o", 1, false, "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"}, true},
        {"compatibility equivalents are still different", {"m", "o", 1, false, "\xEF\xAC\x81"},
         {"m", "o", 1, false, "fi"}, false},
        {"texts go on past an embedded NUL", {"m", "o", 1, false, "\xC3\xA9\0a"s},
         {"m", "o", 1, false, "e\xCC\x81\0b"s}, false},
        {"equivalent texts with an embedded NUL", {"m", "o", 1, false, "\xC3\xA9\0a"s},
         {"m", "o", 1, false, "e\xCC\x81\0a"s}, true},
        {"the same invalid bytes", {"\xFF", "o", 1, false, "n"}, {"\xFF", "o", 1, false, "n"}, true},
        {"different invalid bytes", {"\xFF", "o", 1, false, "n"}, {"\xFE", "o", 1, false, "n"}, false},
        {"invalid bytes against a valid text", {"\xC3", "o", 1, false, "n"}, {"\xC3\xA9", "o", 1, false, "n"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Swapping the operands catches a comparison that treats its two sides differently, for
        // instance when only one of them is invalid UTF-8.
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(WatchInfoEquality, DescriptionsSentInEitherNormalFormDecodeToEqualRecords) {
    const auto precomposed =
        decode(R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"Ren\u00e9"})");
    const auto decomposed =
        decode(R"({"model":"Watch6,1","os":"10.1","battery":80,"charging":false,"name":"Rene\u0301"})");
    ASSERT_TRUE(precomposed.has_value());
    ASSERT_TRUE(decomposed.has_value());
    // Gives the next check its meaning: if decoding normalised the names, the records would be
    // equal without operator== having to handle equivalence at all.
    EXPECT_NE(precomposed->name, decomposed->name);
    EXPECT_EQ(*precomposed, *decomposed);
}

}  // namespace
}  // namespace velmora
