/*
 * Lays out and paints the card in two passes over the same column. The first measures each line to
 * learn the column's height, which decides how map and column are centred against each other. The
 * second walks down the column again, adding the same spacings and stored heights, so a change of
 * spacing has to be made in both.
 */
#include "notch/watch_card_view.hpp"

#include <algorithm>

#include "notch/palette.hpp"
#include "notch/status_dot.hpp"

namespace velmora {

namespace {

constexpr Size kMapSize{156, 98};
constexpr double kRowSpacing = 18;          // between map, column and the trailing spacer
constexpr double kColumnSpacing = 8;        // between the header and each figure
constexpr double kHeaderSpacing = 2;        // between the title row and the detail lines
constexpr double kHeaderBottomPadding = 2;
constexpr double kTitleSpacing = 6;         // between the title and its dot
constexpr double kStatSpacing = 7;          // between a figure's symbol and its text
constexpr double kStatSymbolWidth = 16;
constexpr Font kTitleFont{13, FontWeight::semibold};
constexpr Font kDetailFont{11, FontWeight::regular};
constexpr Font kStatSymbolFont{12, FontWeight::regular};
constexpr Font kStatFont{12, FontWeight::regular, true};
constexpr double kDetailGrey = 0.5;
constexpr double kStatSymbolGrey = 0.5;

struct ColumnMetrics {
    Size title;
    double titleRow;
    std::vector<double> details;
    std::array<double, 4> statRows;
    double height;
};

// With a 16 point title row, no detail lines and four figures 15 points tall, the height is 16 + 2
// + 4 * (8 + 15) = 110.
ColumnMetrics measureColumn(Canvas& canvas, const WatchCard& card) {
    ColumnMetrics m{};
    m.title = canvas.measureText(card.title, kTitleFont);
    m.titleRow = std::max(m.title.height, kStatusDotSize);
    double height = m.titleRow;
    for (const std::string& line : card.details) {
        m.details.push_back(canvas.measureText(line, kDetailFont).height);
        height += kHeaderSpacing + m.details.back();
    }
    height += kHeaderBottomPadding;
    for (std::size_t i = 0; i < card.rows.size(); ++i) {
        const StatRow& row = card.rows[i];
        // The taller of symbol and text sets the row's height, so neither reaches into the next
        // row.
        m.statRows[i] = std::max(canvas.measureSymbol(row.symbol, kStatSymbolFont).height,
                                 canvas.measureText(row.text, kStatFont).height);
        height += kColumnSpacing + m.statRows[i];
    }
    m.height = height;
    return m;
}

}  // namespace

void drawWatchCard(Canvas& canvas, const WatchCard& card, Rect frame) {
    const ColumnMetrics m = measureColumn(canvas, card);
    // The taller part fills the row and the other is centred on it: a column 130 tall starts at
    // the frame's top and moves the map down by 16.
    const double rowHeight = std::max(kMapSize.height, m.height);
    // A frame 420 wide leaves 420 - 156 - 36 = 228 for the column. In a frame too narrow for the
    // map and its spacings the width stops at zero instead of going negative.
    const double columnWidth = std::max(0.0, frame.width - kMapSize.width - 2 * kRowSpacing);

    // The map draws from its own origin, so the origin is moved for it and put back before the
    // column, which uses the frame's coordinates.
    canvas.save();
    canvas.translate(frame.x, frame.y + (rowHeight - kMapSize.height) / 2);
    card.map.draw(canvas, kMapSize);
    canvas.restore();

    const double x = frame.x + kMapSize.width + kRowSpacing;
    double y = frame.y + (rowHeight - m.height) / 2;

    // Room for the dot is set aside first: in a 228 point column the title is cut at 216. A
    // shorter title keeps its own width, so the dot follows right behind it.
    const double titleWidth =
        std::min(m.title.width, std::max(0.0, columnWidth - kTitleSpacing - kStatusDotSize));
    canvas.drawText(card.title, {x, y + (m.titleRow - m.title.height) / 2}, kTitleFont, palette::white,
                    titleWidth);
    drawStatusDot(canvas, {x + titleWidth + kTitleSpacing + kStatusDotSize / 2, y + m.titleRow / 2},
                  card.dot);
    y += m.titleRow;
    for (std::size_t i = 0; i < card.details.size(); ++i) {
        y += kHeaderSpacing;
        canvas.drawText(card.details[i], {x, y}, kDetailFont, palette::grey(kDetailGrey), columnWidth);
        y += m.details[i];
    }
    y += kHeaderBottomPadding;

    for (std::size_t i = 0; i < card.rows.size(); ++i) {
        const StatRow& row = card.rows[i];
        y += kColumnSpacing;
        // Symbol and text differ in height, so both are centred on the row's middle line.
        const double mid = y + m.statRows[i] / 2;
        const Size symbol = canvas.measureSymbol(row.symbol, kStatSymbolFont);
        // Symbols vary in width; centring each in a slot of fixed width lets all four texts start
        // at the same x, 23 points into the column.
        canvas.drawSymbol(row.symbol, {x + (kStatSymbolWidth - symbol.width) / 2, mid - symbol.height / 2},
                          kStatSymbolFont, palette::grey(kStatSymbolGrey));
        const Size text = canvas.measureText(row.text, kStatFont);
        canvas.drawText(row.text, {x + kStatSymbolWidth + kStatSpacing, mid - text.height / 2}, kStatFont,
                        palette::white,
                        std::max(0.0, columnWidth - kStatSymbolWidth - kStatSpacing));
        y += m.statRows[i];
    }
}

}  // namespace velmora
