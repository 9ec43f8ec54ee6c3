/*
 * Pins the catalogue of watch models and the two texts derived from it: the name for a model
 * identifier and the detail line for a whole WatchInfo. One expected table drives both the check
 * of the catalogue's contents and the check of the lookups that go through modelName and
 * detailLine. The remaining tests cover what the table cannot: identifiers that are not listed,
 * identifiers that are prefixes of others, unusual os texts, and the record fields that must not
 * affect the line.
 */
#include "watch/watch_models.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace velmora {
namespace {

using namespace std::string_view_literals;

// The views point at string literals, which live for the whole program, so the table can be
// constexpr and rows can be used without copying.
struct CatalogueRow {
    std::string_view identifier;
    std::string_view marketingName;
    std::string_view variant;
    // Kept as a finished text instead of being computed from the variant, so the test does not
    // repeat the rule it checks.
    std::string_view detail;  // for os "10.1"
};

// The variant's parts change places in the detail line: "GPS + Cellular, 38mm" gives "38mm ·
// Cellular · watchOS 10.1", while "GPS, 38mm" gives "38mm · watchOS 10.1", with GPS alone left
// unsaid. The web page has no variant, and its detail is the os text without the watchOS prefix. A
// model added to the catalogue needs a row here too, or the size check fails.
constexpr CatalogueRow kCatalogue[] = {
        {"Watch1,1", "Apple Watch (1st generation)", "38mm", "38mm · watchOS 10.1"},
        {"Watch1,2", "Apple Watch (1st generation)", "42mm", "42mm · watchOS 10.1"},
        {"Watch2,3", "Apple Watch Series 2", "38mm", "38mm · watchOS 10.1"},
        {"Watch2,4", "Apple Watch Series 2", "42mm", "42mm · watchOS 10.1"},
        {"Watch2,6", "Apple Watch Series 1", "38mm", "38mm · watchOS 10.1"},
        {"Watch2,7", "Apple Watch Series 1", "42mm", "42mm · watchOS 10.1"},
        {"Watch3,1", "Apple Watch Series 3", "GPS + Cellular, 38mm", "38mm · Cellular · watchOS 10.1"},
        {"Watch3,2", "Apple Watch Series 3", "GPS + Cellular, 42mm", "42mm · Cellular · watchOS 10.1"},
        {"Watch3,3", "Apple Watch Series 3", "GPS, 38mm", "38mm · watchOS 10.1"},
        {"Watch3,4", "Apple Watch Series 3", "GPS, 42mm", "42mm · watchOS 10.1"},
        {"Watch4,1", "Apple Watch Series 4", "GPS, 40mm", "40mm · watchOS 10.1"},
        {"Watch4,2", "Apple Watch Series 4", "GPS, 44mm", "44mm · watchOS 10.1"},
        {"Watch4,3", "Apple Watch Series 4", "GPS + Cellular, 40mm", "40mm · Cellular · watchOS 10.1"},
        {"Watch4,4", "Apple Watch Series 4", "GPS + Cellular, 44mm", "44mm · Cellular · watchOS 10.1"},
        {"Watch5,1", "Apple Watch Series 5", "GPS, 40mm", "40mm · watchOS 10.1"},
        {"Watch5,2", "Apple Watch Series 5", "GPS, 44mm", "44mm · watchOS 10.1"},
        {"Watch5,3", "Apple Watch Series 5", "GPS + Cellular, 40mm", "40mm · Cellular · watchOS 10.1"},
        {"Watch5,4", "Apple Watch Series 5", "GPS + Cellular, 44mm", "44mm · Cellular · watchOS 10.1"},
        {"Watch5,9", "Apple Watch SE (1st generation)", "GPS, 40mm", "40mm · watchOS 10.1"},
        {"Watch5,10", "Apple Watch SE (1st generation)", "GPS, 44mm", "44mm · watchOS 10.1"},
        {"Watch5,11", "Apple Watch SE (1st generation)", "GPS + Cellular, 40mm", "40mm · Cellular · watchOS 10.1"},
        {"Watch5,12", "Apple Watch SE (1st generation)", "GPS + Cellular, 44mm", "44mm · Cellular · watchOS 10.1"},
        {"Watch6,1", "Apple Watch Series 6", "GPS, 40mm", "40mm · watchOS 10.1"},
        {"Watch6,2", "Apple Watch Series 6", "GPS, 44mm", "44mm · watchOS 10.1"},
        {"Watch6,3", "Apple Watch Series 6", "GPS + Cellular, 40mm", "40mm · Cellular · watchOS 10.1"},
        {"Watch6,4", "Apple Watch Series 6", "GPS + Cellular, 44mm", "44mm · Cellular · watchOS 10.1"},
        {"Watch6,6", "Apple Watch Series 7", "GPS, 41mm", "41mm · watchOS 10.1"},
        {"Watch6,7", "Apple Watch Series 7", "GPS, 45mm", "45mm · watchOS 10.1"},
        {"Watch6,8", "Apple Watch Series 7", "GPS + Cellular, 41mm", "41mm · Cellular · watchOS 10.1"},
        {"Watch6,9", "Apple Watch Series 7", "GPS + Cellular, 45mm", "45mm · Cellular · watchOS 10.1"},
        {"Watch6,10", "Apple Watch SE (2nd generation)", "GPS, 40mm", "40mm · watchOS 10.1"},
        {"Watch6,11", "Apple Watch SE (2nd generation)", "GPS, 44mm", "44mm · watchOS 10.1"},
        {"Watch6,12", "Apple Watch SE (2nd generation)", "GPS + Cellular, 40mm", "40mm · Cellular · watchOS 10.1"},
        {"Watch6,13", "Apple Watch SE (2nd generation)", "GPS + Cellular, 44mm", "44mm · Cellular · watchOS 10.1"},
        {"Watch6,14", "Apple Watch Series 8", "GPS, 41mm", "41mm · watchOS 10.1"},
        {"Watch6,15", "Apple Watch Series 8", "GPS, 45mm", "45mm · watchOS 10.1"},
        {"Watch6,16", "Apple Watch Series 8", "GPS + Cellular, 41mm", "41mm · Cellular · watchOS 10.1"},
        {"Watch6,17", "Apple Watch Series 8", "GPS + Cellular, 45mm", "45mm · Cellular · watchOS 10.1"},
        {"Watch6,18", "Apple Watch Ultra", "GPS + Cellular, 49mm", "49mm · Cellular · watchOS 10.1"},
        {"Watch7,1", "Apple Watch Series 9", "GPS, 41mm", "41mm · watchOS 10.1"},
        {"Watch7,2", "Apple Watch Series 9", "GPS, 45mm", "45mm · watchOS 10.1"},
        {"Watch7,3", "Apple Watch Series 9", "GPS + Cellular, 41mm", "41mm · Cellular · watchOS 10.1"},
        {"Watch7,4", "Apple Watch Series 9", "GPS + Cellular, 45mm", "45mm · Cellular · watchOS 10.1"},
        {"Watch7,5", "Apple Watch Ultra 2", "GPS + Cellular, 49mm", "49mm · Cellular · watchOS 10.1"},
        {"Watch7,8", "Apple Watch Series 10", "GPS, 42mm", "42mm · watchOS 10.1"},
        {"Watch7,9", "Apple Watch Series 10", "GPS, 46mm", "46mm · watchOS 10.1"},
        {"Watch7,10", "Apple Watch Series 10", "GPS + Cellular, 42mm", "42mm · Cellular · watchOS 10.1"},
        {"Watch7,11", "Apple Watch Series 10", "GPS + Cellular, 46mm", "46mm · Cellular · watchOS 10.1"},
        {"Watch7,12", "Apple Watch Ultra 3", "GPS + Cellular, 49mm", "49mm · Cellular · watchOS 10.1"},
        {"Watch7,13", "Apple Watch SE 3", "GPS, 40mm", "40mm · watchOS 10.1"},
        {"Watch7,14", "Apple Watch SE 3", "GPS, 44mm", "44mm · watchOS 10.1"},
        {"Watch7,15", "Apple Watch SE 3", "GPS + Cellular, 40mm", "40mm · Cellular · watchOS 10.1"},
        {"Watch7,16", "Apple Watch SE 3", "GPS + Cellular, 44mm", "44mm · Cellular · watchOS 10.1"},
        {"Watch7,17", "Apple Watch Series 11", "GPS, 42mm", "42mm · watchOS 10.1"},
        {"Watch7,18", "Apple Watch Series 11", "GPS, 46mm", "46mm · watchOS 10.1"},
        {"Watch7,19", "Apple Watch Series 11", "GPS + Cellular, 42mm", "42mm · Cellular · watchOS 10.1"},
        {"Watch7,20", "Apple Watch Series 11", "GPS + Cellular, 46mm", "46mm · Cellular · watchOS 10.1"},
        {"Watch8,1", "Apple Watch Ultra 4", "GPS + Cellular, 49mm", "49mm · Cellular · watchOS 10.1"},
        {"Watch8,2", "Apple Watch Series 12", "GPS, 42mm", "42mm · watchOS 10.1"},
        {"Watch8,3", "Apple Watch Series 12", "GPS, 46mm", "46mm · watchOS 10.1"},
        {"Watch8,4", "Apple Watch Series 12", "GPS + Cellular, 42mm", "42mm · Cellular · watchOS 10.1"},
        {"Watch8,5", "Apple Watch Series 12", "GPS + Cellular, 46mm", "46mm · Cellular · watchOS 10.1"},
        {"Web1,1", "Phone (web page)", "", "10.1"},
};

// Equal sizes plus exactly one match for each row prove that the two lists hold the same models,
// in whatever order. Neither check is enough alone: the row loop would not notice an extra model,
// and the size would not notice one model listed twice in place of another.
TEST(WatchModels, CatalogueHoldsExactlyTheListedModels) {
    const auto models = watchModels();
    ASSERT_EQ(models.size(), std::size(kCatalogue));
    for (const auto& row : kCatalogue) {
        SCOPED_TRACE(row.identifier);
        int found = 0;
        for (const auto& model : models) {
            // The loop does not stop at a match, so a duplicated identifier raises the count to 2
            // and its copy's texts are checked as well.
            if (model.identifier != row.identifier) continue;
            ++found;
            EXPECT_EQ(model.marketingName, row.marketingName);
            EXPECT_EQ(model.variant, row.variant);
        }
        EXPECT_EQ(found, 1);
    }
}

// Goes through the lookups instead of the raw list. The name leaves out the variant, so Watch4,1
// and Watch4,4 share "Apple Watch Series 4" and only their detail lines tell them apart.
TEST(WatchModels, EveryListedModelHasItsNameAndDetailLine) {
    for (const auto& row : kCatalogue) {
        SCOPED_TRACE(row.identifier);
        EXPECT_EQ(modelName(row.identifier), row.marketingName);
        EXPECT_EQ(detailLine({std::string(row.identifier), "10.1", 50, false, "Wrist"}), row.detail);
    }
}

// With no size or radio known, the detail line shrinks to the version and has no leading
// separator.
TEST(WatchModels, UnlistedIdentifiersAreAPlainAppleWatchWithOnlyTheVersion) {
    // Besides gaps in the numbering, such as Watch6,5 between two listed models, these are near
    // misses of listed identifiers: other case, a blank at either end, a missing or extra part.
    // The sv suffix keeps the NUL in "Watch6,1\0", making it nine characters long; a lookup that
    // treated it as a C string would wrongly find Series 6.
    const std::string_view unlisted[] = {
        "",          "Watch2,5",  "Watch5,5",  "Watch5,6",   "Watch5,7",  "Watch5,8",
        "Watch6,5",  "Watch7,6",  "Watch7,7",  "Watch9,1",   "watch6,1",  "WATCH6,1",
        "Watch6,1 ", " Watch6,1", "Watch6",    "Watch6,1\0"sv, "Watch6,10x", "Watch5,1,0",
    };
    for (const auto identifier : unlisted) {
        SCOPED_TRACE(std::string(identifier));
        EXPECT_EQ(modelName(identifier), "Apple Watch");
        EXPECT_EQ(detailLine({std::string(identifier), "12.0", 50, true, "Wrist"}), "watchOS 12.0");
    }
}

// Watch5,1 is the beginning of Watch5,10, and Watch6,1 of Watch6,18, yet they name different
// products, so a prefix match could return the wrong one.
TEST(WatchModels, LookupMatchesTheWholeIdentifierNotAPrefix) {
    EXPECT_EQ(modelName("Watch5,1"), "Apple Watch Series 5");
    EXPECT_EQ(modelName("Watch5,10"), "Apple Watch SE (1st generation)");
    EXPECT_EQ(modelName("Watch6,1"), "Apple Watch Series 6");
    EXPECT_EQ(modelName("Watch6,18"), "Apple Watch Ultra");
}

// The model and os are std::string so that they can be joined into the trace text below.
struct DetailExample {
    std::string model;
    std::string os;
    std::string_view line;
};

// The separator is spelled as its UTF-8 bytes, C2 B7, so these expectations do not depend on how
// the compiler reads non-ASCII characters in the source.
TEST(WatchModels, DetailLineJoinsSizeCellularAndVersionWithMiddleDots) {
    // An empty os is not treated specially: the line still ends in "watchOS " with its trailing
    // blank, so Watch4,1 gives "40mm · watchOS ". A bracketed build number is passed through as it
    // stands. For Web1,1 the os text is the whole line, so an empty os gives an empty line.
    const DetailExample examples[] = {
        {"Watch2,3", "6.3", "38mm \xC2\xB7 watchOS 6.3"},
        {"Watch4,1", "10.2", "40mm \xC2\xB7 watchOS 10.2"},
        {"Watch7,5", "11.0", "49mm \xC2\xB7 Cellular \xC2\xB7 watchOS 11.0"},
        {"Watch3,1", "8.8", "38mm \xC2\xB7 Cellular \xC2\xB7 watchOS 8.8"},
        {"Watch9,1", "12.0", "watchOS 12.0"},
        {"Watch4,1", "", "40mm \xC2\xB7 watchOS "},
        {"Watch3,2", "", "42mm \xC2\xB7 Cellular \xC2\xB7 watchOS "},
        {"", "", "watchOS "},
        {"Watch6,1", "10.1 (21U580)", "40mm \xC2\xB7 watchOS 10.1 (21U580)"},
        // The web page's os text is its whole version line: system and browser.
        {"Web1,1", "Android 14 \xC2\xB7 Chrome 156", "Android 14 \xC2\xB7 Chrome 156"},
        {"Web1,1", "", ""},
    };
    for (const auto& e : examples) {
        SCOPED_TRACE(e.model + " / " + e.os);
        // Battery, charging and name are fillers here; the next test shows that they have no
        // effect.
        EXPECT_EQ(detailLine({e.model, e.os, 0, false, ""}), e.line);
    }
}

// The two records share model and os and differ in the other three fields, with -1 as one battery
// value. Only the equality of the two lines is checked, as their wording is covered by the tests
// above.
TEST(WatchModels, DetailLineIgnoresBatteryChargingAndName) {
    const WatchInfo a{"Watch7,10", "11.1", 90, false, "Left"};
    const WatchInfo b{"Watch7,10", "11.1", -1, true, "Right"};
    EXPECT_EQ(detailLine(a), detailLine(b));
}

}  // namespace
}  // namespace velmora
