/*
 * Checks how the state held in Live becomes a WatchCard of plain texts, colours and symbol names,
 * and how that card is then drawn. The first half sets fields on a Live, calls watchCard and
 * compares the result, with no canvas involved. The drawing tests hand a card or a map to a
 * simulated canvas and read back the recorded fills, texts and symbols by index, so they also fix
 * the order of operations within each kind.
 */
#include "notch/watch_card.hpp"

#include <gtest/gtest.h>

#include "notch/palette.hpp"
#include "notch/watch_card_view.hpp"
#include "platform/sim/sim_canvas.hpp"
#include "platform/sim/sim_platform.hpp"

namespace velmora {
namespace {

struct BatteryCase {
    std::optional<WatchInfo> watch;
    const char* symbol;
};

// Varies the two fields the symbol depends on in these cases and keeps the rest fixed. A battery
// of -1 stands for an unknown level.
WatchInfo charged(std::int64_t battery, bool charging = false) {
    return {"Watch6,1", "10.2", battery, charging, "Wrist"};
}

class BatterySymbolTest : public ::testing::TestWithParam<BatteryCase> {};

TEST_P(BatterySymbolTest, FirstMatchWins) {
    EXPECT_EQ(batterySymbol(GetParam().watch), GetParam().symbol);
}

// The order of the checks matters: a missing watch or a negative level wins over charging, so -1
// while charging still gives the empty battery, and charging wins over the level, so 40 gives the
// bolt. Otherwise the level goes to the nearest quarter. The borders lie at 12.5, 37.5, 62.5 and
// 87.5, which is why 87 and 88 fall on different sides.
INSTANTIATE_TEST_SUITE_P(Cases, BatterySymbolTest,
                         ::testing::Values(BatteryCase{std::nullopt, "battery.0percent"},
                                           BatteryCase{charged(-1), "battery.0percent"},
                                           BatteryCase{charged(-1, true), "battery.0percent"},
                                           BatteryCase{charged(40, true), "battery.100percent.bolt"},
                                           BatteryCase{charged(100), "battery.100percent"},
                                           BatteryCase{charged(88), "battery.100percent"},
                                           BatteryCase{charged(87), "battery.75percent"},
                                           BatteryCase{charged(63), "battery.75percent"},
                                           BatteryCase{charged(62), "battery.50percent"},
                                           BatteryCase{charged(38), "battery.50percent"},
                                           BatteryCase{charged(37), "battery.25percent"},
                                           BatteryCase{charged(13), "battery.25percent"},
                                           BatteryCase{charged(12), "battery.0percent"},
                                           BatteryCase{charged(0), "battery.0percent"}));

TEST(PhaseColor, IsGreyWhileWaitingGreenWhileLiveElseOrange) {
    EXPECT_EQ(phaseColor(Phase::waiting), palette::grey(0.4));
    EXPECT_EQ(colorName(phaseColor(Phase::waiting)), "grey");
    EXPECT_EQ(colorName(phaseColor(Phase::live)), "green");
    EXPECT_EQ(colorName(phaseColor(Phase::paused)), "orange");
    EXPECT_EQ(colorName(phaseColor(Phase::idle)), "orange");
}

class WatchCardTest : public ::testing::Test {
protected:
    // Must stay declared before live, which is built from its queue and defaults; members are
    // constructed in this order and destroyed in reverse.
    sim::SimPlatform platform;
    Live live{platform.mainQueue, platform.defaults};
};

TEST_F(WatchCardTest, WithoutAWatchWhileWaitingEverythingIsAPlaceholder) {
    // Nothing is set on live first, so this also pins its starting state: no watch, the waiting
    // phase and a centred, inactive pointer map.
    const WatchCard card = watchCard(live);
    EXPECT_EQ(card.title, "Apple Watch");
    EXPECT_TRUE(card.details.empty());
    EXPECT_EQ(colorName(card.dot), "grey");
    EXPECT_EQ(card.map, (ScreenMap{{0.5, 0.5}, false}));
    EXPECT_EQ(card.rows, (std::array<StatRow, 4>{{{"arrow.left.and.right", "\u2013"},
                                                  {"arrow.up.and.down", "\u2013"},
                                                  {"waveform", "\u2013"},
                                                  {"battery.0percent", "\u2013"}}}));
}

TEST_F(WatchCardTest, ANamedWatchWhileLiveShowsItsNameModelDetailsAndFigures) {
    live.watch = WatchInfo{"Watch6,1", "10.2", 87, false, "Ann\u2019s Watch"};
    live.phase = Phase::live;
    live.pointer = Point{0.25, 0.75};
    // Aim counts leftwards while the card counts rightwards, so -7.5 reads as +7.5. The vertical
    // angle keeps its sign.
    live.aimLeft = -7.5;
    live.aimUp = -5;
    // A rate of zero is a real figure while live and reads "0 Hz", not the dash used for a missing
    // value.
    live.rate = 0;
    const WatchCard card = watchCard(live);
    EXPECT_EQ(card.title, "Ann\u2019s Watch");
    EXPECT_EQ(card.details, (std::vector<std::string>{"Apple Watch Series 6", "40mm \u00B7 watchOS 10.2"}));
    EXPECT_EQ(colorName(card.dot), "green");
    EXPECT_EQ(card.map, (ScreenMap{{0.25, 0.75}, true}));
    EXPECT_EQ(card.rows, (std::array<StatRow, 4>{{{"arrow.left.and.right", "+7.5\u00B0"},
                                                  {"arrow.up.and.down", "-5.0\u00B0"},
                                                  {"waveform", "0 Hz"},
                                                  {"battery.75percent", "87%"}}}));
}

TEST_F(WatchCardTest, AnUnnamedWatchIsTitledByItsModelWithOnlyTheDetailLineBelow) {
    // With an empty name the model moves up into the title, so it is not repeated in the details
    // and one line remains.
    live.watch = WatchInfo{"Watch6,18", "9.1", 100, false, ""};
    const WatchCard card = watchCard(live);
    EXPECT_EQ(card.title, "Apple Watch Ultra");
    EXPECT_EQ(card.details, (std::vector<std::string>{"49mm \u00B7 Cellular \u00B7 watchOS 9.1"}));
    // An identifier with no known model falls back to the general title, and the size is left out
    // of the detail line instead of being shown as a blank.
    live.watch = WatchInfo{"Watch99,1", "12.0", 100, false, ""};
    EXPECT_EQ(watchCard(live).title, "Apple Watch");
    EXPECT_EQ(watchCard(live).details, (std::vector<std::string>{"watchOS 12.0"}));
}

TEST_F(WatchCardTest, WhilePausedTheAimAndRateArePlaceholdersButTheBatteryStays) {
    live.watch = WatchInfo{"Watch7,1", "11.0", 40, true, "W"};
    live.phase = Phase::paused;
    // Both figures are set to nonzero values so that the dashes below must come from the phase and
    // not from absent data.
    live.aimLeft = 3;
    live.rate = 120;
    const WatchCard card = watchCard(live);
    EXPECT_EQ(colorName(card.dot), "orange");
    EXPECT_FALSE(card.map.active);
    EXPECT_EQ(card.rows[0].text, "\u2013");
    EXPECT_EQ(card.rows[1].text, "\u2013");
    EXPECT_EQ(card.rows[2].text, "\u2013");
    EXPECT_EQ(card.rows[3], (StatRow{"battery.100percent.bolt", "40%"}));
}

TEST_F(WatchCardTest, FormatsFiguresWithSignOneDecimalAndUnits) {
    live.phase = Phase::live;
    live.watch = WatchInfo{"Watch7,1", "11.0", -1, false, "W"};
    live.aimLeft = 12.345;
    // 0.25 is exact in binary and lies midway between 0.2 and 0.3; the tie goes to the even digit,
    // giving +0.2.
    live.aimUp = 0.25;
    live.rate = 240;
    const WatchCard card = watchCard(live);
    EXPECT_EQ(card.rows[0].text, "-12.3\u00B0");
    EXPECT_EQ(card.rows[1].text, "+0.2\u00B0");
    EXPECT_EQ(card.rows[2].text, "240 Hz");
    EXPECT_EQ(card.rows[3], (StatRow{"battery.0percent", "\u2013"}));
}

TEST_F(WatchCardTest, AnAngleThatShowsAsZeroReadsPlusZeroOnBothRows) {
    live.phase = Phase::live;
    struct Case {
        double angle;
        const char* left;  // the card shows the horizontal angle negated
        const char* up;
    };
    // The sign has to follow the rounded figure, not the raw one: -0.04 rounds to zero and reads
    // +0.0, while -0.06 rounds to -0.1 and keeps its minus. Negative zero is listed because the
    // horizontal row's negation turns 0.0 into it, and plain formatting would print its sign.
    for (const Case& c : {Case{80, "-80.0\u00B0", "+80.0\u00B0"}, Case{-0.0, "+0.0\u00B0", "+0.0\u00B0"},
                          Case{0.0, "+0.0\u00B0", "+0.0\u00B0"}, Case{0.04, "+0.0\u00B0", "+0.0\u00B0"},
                          Case{-0.04, "+0.0\u00B0", "+0.0\u00B0"}, Case{0.06, "-0.1\u00B0", "+0.1\u00B0"},
                          Case{-0.06, "+0.1\u00B0", "-0.1\u00B0"}}) {
        live.aimLeft = c.angle;
        live.aimUp = c.angle;
        const WatchCard card = watchCard(live);
        EXPECT_EQ(card.rows[0].text, c.left) << c.angle;
        EXPECT_EQ(card.rows[1].text, c.up) << c.angle;
    }
}

TEST_F(WatchCardTest, DrawsTheMapBesideATextColumnThatCutsLongTexts) {
    // Sixty wide letters are more than the column can hold, which forces the title to be cut.
    live.watch = WatchInfo{"Watch6,1", "10.2", 50, false, std::string(60, 'N')};
    live.phase = Phase::live;
    sim::SimCanvas canvas;
    // The card frame of a 460-wide expanded body: 460 - 28 - 20 wide.
    drawWatchCard(canvas, watchCard(live), {0, 0, 412, 154});

    const std::vector<sim::FillOp> fills = canvas.fills();
    // The map's background comes first and the title's dot second. The assertion stops the test
    // before a missing fill could be indexed.
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].color, palette::grey(0.17));
    const Rect map = sim::SimCanvas::bounds(fills[0]);
    EXPECT_EQ(map.x, 0);
    EXPECT_EQ(map.width, 156);
    EXPECT_EQ(map.height, 98);

    // Column: 412 - 156 - 2 × 18 = 220 wide, starting at 174.
    const std::vector<sim::TextOp> texts = canvas.texts();
    // One title, two detail lines and four figure rows, in that order from the top.
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[0].text, std::string(60, 'N'));
    EXPECT_EQ(texts[0].topLeft.x, 174);
    EXPECT_EQ(texts[0].font, (Font{13, FontWeight::semibold}));
    EXPECT_TRUE(texts[0].truncated);
    // The title gives up 6 for the gap and 6 for the dot, so the dot starts at 388 and ends with
    // the column at 394.
    EXPECT_EQ(texts[0].maxWidth, 220 - 6 - 6);
    // The title's dot follows the cut title.
    EXPECT_EQ(sim::SimCanvas::bounds(fills[1]).x, 174 + 208 + 6);
    EXPECT_EQ(colorName(fills[1].color), "green");
    EXPECT_EQ(texts[1].text, "Apple Watch Series 6");
    EXPECT_EQ(texts[1].color, palette::grey(0.5));
    EXPECT_EQ(texts[1].font, (Font{11, FontWeight::regular}));
    EXPECT_EQ(texts[2].text, "40mm \u00B7 watchOS 10.2");
    // Starts at the first figure row, so the comparison with the text before it also checks that
    // the rows lie below the last detail line. Each text begins after a 16-wide symbol frame and a
    // gap of 7.
    for (int i = 3; i < 7; ++i) {
        EXPECT_EQ(texts[i].topLeft.x, 174 + 16 + 7);
        EXPECT_EQ(texts[i].color, palette::white);
        EXPECT_TRUE(texts[i].font.monospacedDigits);
        EXPECT_GT(texts[i].topLeft.y, texts[i - 1].topLeft.y);
    }
    EXPECT_EQ(texts[6].text, "50%");

    const std::vector<sim::SymbolOp> symbols = canvas.symbols();
    // The live phase makes the map active, so its cursor is recorded first and the four row
    // symbols follow; index 4 is the battery.
    ASSERT_EQ(symbols.size(), 5u);
    EXPECT_EQ(symbols[0].name, "cursorarrow");
    EXPECT_EQ(symbols[4].name, "battery.50percent");
    EXPECT_EQ(symbols[4].color, palette::grey(0.5));
    // Centred in a 16-wide frame: the sim's 12-point symbol sits 2 in.
    EXPECT_EQ(symbols[4].topLeft.x, 174 + 2);
}

// The expected corner is the pointer scaled to the map's size, less an offset of 3 across and 1
// down that puts the arrow's tip on the point. For the centre, 0.5 of 156 by 98 is (78, 49),
// giving (75, 48). The position is not clamped: a pointer at the origin puts the symbol's corner
// at (-3, -1), outside the map.
TEST(ScreenMapDrawing, PutsTheCursorTipAtThePointerWhileActive) {
    struct Case {
        ScreenMap map;
        // Empty when no cursor may be drawn, as for an inactive map; the outline is still expected
        // then.
        std::optional<Point> cursor;
    };
    for (const Case& c : {Case{{{0.5, 0.5}, true}, Point{75, 48}}, Case{{{0, 0}, true}, Point{-3, -1}},
                          Case{{{1, 1}, true}, Point{153, 97}}, Case{{{0.5, 0.5}, false}, std::nullopt}}) {
        sim::SimCanvas canvas;
        c.map.draw(canvas, {156, 98});
        ASSERT_EQ(canvas.fills().size(), 1u);
        EXPECT_EQ(canvas.fills()[0].path, screenOutline({0, 0, 156, 98}));
        EXPECT_EQ(canvas.fills()[0].color, palette::grey(0.17));
        const std::vector<sim::SymbolOp> symbols = canvas.symbols();
        if (!c.cursor) {
            EXPECT_TRUE(symbols.empty());
            continue;
        }
        ASSERT_EQ(symbols.size(), 1u);
        EXPECT_EQ(symbols[0].name, "cursorarrow");
        EXPECT_EQ(symbols[0].topLeft, *c.cursor);
        EXPECT_EQ(symbols[0].font, (Font{14, FontWeight::regular}));
        EXPECT_EQ(symbols[0].color, palette::white);
    }
}

}  // namespace
}  // namespace velmora
