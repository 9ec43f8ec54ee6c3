/*
 * Collects aim samples, posted pointer points and button presses, and draws them as one SVG
 * picture along with the jitter and lag figures. Times are stored relative to the first event of
 * any kind, so the series share one time axis. Samples arrive through sampleFiltered and mouse
 * posts through observe; writeSvg then settles the time ranges, sets up two panels for the whole
 * session and two for a short detail, and has writePanel draw each in turn.
 */
#include "session_plot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/input_events.hpp"
#include "svg_text.hpp"

namespace velmora::replay {

namespace {

using svg::fixed;
using svg::xmlEscaped;
using Sample = SessionPlot::Sample;
using Press = SessionPlot::Press;

// The drawing, in SVG user units.
constexpr double kWidth = 1100;
constexpr double kLeft = 80;
constexpr double kRight = 24;
constexpr double kTop = 116;
constexpr double kPanelHeight = 260;
constexpr double kPanelGap = 56;
constexpr double kDetailGap = 80;  // between the two detail panels, room for labels
constexpr double kPlotWidth = kWidth - kLeft - kRight;
// Below the title block come two full-width panels, then the detail row: 116 + 2 * (260 + 56) + 20
// = 768. The total height is then 768 + 260 + 56 = 1084.
constexpr double kDetailTop = kTop + 2 * (kPanelHeight + kPanelGap) + 20;
constexpr double kHeight = kDetailTop + kPanelHeight + kPanelGap;

constexpr double kDetailSpan = 1.2;      // s shown in the detail panels
constexpr double kDetailPadding = 15;    // points at least around the detail's values
constexpr double kLineBreak = 0.25;      // s without a sample: the target's line stops there
constexpr int kTicks = 6;                // about this many labelled ticks per axis
constexpr double kPadding = 0.05;        // of a value range, added on each side

constexpr const char* kProjectedColor = "#9aa0a6";
constexpr const char* kTargetColor = "#1a73e8";
constexpr const char* kPostedColor = "#e8710a";
constexpr const char* kLeftPressColor = "#188038";
constexpr const char* kRightPressColor = "#a142f4";
constexpr const char* kDetailShade = "#fdf3d0";

struct Range {
    // Starts inside out, so that the first add() sets both ends. A single value gives a span of 0
    // but is not empty.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();

    bool empty() const { return lo > hi; }
    void add(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    double span() const { return hi - lo; }
    bool holds(double v) const { return v >= lo && v <= hi; }
};

std::string coordinate(double v) { return fixed(v, 2); }

// 1, 2 or 5 times a power of ten, near span / kTicks.
double tickStep(double span) {
    // The span must be above zero for the logarithm. A span of 100 gives 16.7, a power of 10 and
    // so a step of 20; the step is never below span / 6, which keeps the labels from crowding.
    const double rough = span / kTicks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= rough) return m * power;
    }
    // Reached when the rough step lies above 5 times the power: a span of 42 gives 7, and the step
    // becomes 10.
    return 10 * power;
}

// As many decimals as the step's first digit needs: 0.05 gives 2, 0.2 gives 1, and 20 gives 0.
int decimalsFor(double step) { return std::max(0, static_cast<int>(-std::floor(std::log10(step)))); }

// A range with room around it, never empty or flat.
Range padded(Range r, double least) {
    if (r.empty()) return {0, 1};
    // `least` must be above zero, as it alone gives a flat range its width: a pointer resting at
    // 500 with a least of 10 is shown from 490 to 510. With a span of 400 the 5 percent count
    // instead, 20 on each side.
    const double pad = std::max(r.span() * kPadding, least);
    return {r.lo - pad, r.hi + pad};
}

// What the panels draw.
struct Series {
    // References only: the vectors belong to the plot and must stay unchanged while the panels are
    // written.
    const std::vector<Sample>& projected;
    const std::vector<Sample>& target;
    const std::vector<Sample>& posted;
    const std::vector<Press>& presses;
};

// One panel: a value of the pointer against time, in a box of the drawing.
struct Panel {
    double left;
    double top;
    double width;
    Range time;
    Range values;
    double Point::*axis;
    const char* name;

    // Linear, and it needs a time span above zero. With left 80, width 996 and times 0 to 10, t =
    // 5 lands at 578.
    double x(double t) const { return left + (t - time.lo) / time.span() * width; }
    // SVG's y grows downwards, so the value is taken off the bottom edge and larger values are
    // drawn higher, for the pointer's y as well.
    double y(double v) const { return top + kPanelHeight - (v - values.lo) / values.span() * kPanelHeight; }
    double bottom() const { return top + kPanelHeight; }
};

// The scale follows what the program made of the samples within `time`; projected
// points far off it are cut at the panel's edge.
Range valueRange(const Series& s, Range time, double Point::*axis, double least) {
    Range r;
    for (const auto* series : {&s.target, &s.posted}) {
        for (const auto& sample : *series) {
            if (time.holds(sample.time)) r.add(sample.point.*axis);
        }
    }
    // Only when neither the target nor the pointer has a point in this time do the projected
    // samples set the scale.
    if (r.empty()) {
        for (const auto& sample : s.projected) {
            if (time.holds(sample.time)) r.add(sample.point.*axis);
        }
    }
    return padded(r, least);
}

// SVG paints in document order, so the sequence here is the layering: background, shade, grid,
// then the data on top. `id` must be unique in the document, since the data group finds its clip
// path by it.
void writePanel(std::ostream& out, const Panel& p, const Series& s, const std::string& id,
                std::optional<Range> shaded) {
    out << "<clipPath id=\"" << id << "\"><rect x=\"" << p.left << "\" y=\"" << p.top << "\" width=\"" << p.width
        << "\" height=\"" << kPanelHeight << "\"/></clipPath>\n";
    out << "<rect x=\"" << p.left << "\" y=\"" << p.top << "\" width=\"" << p.width << "\" height=\""
        << kPanelHeight << "\" fill=\"#fafafa\" stroke=\"#5f6368\"/>\n";
    out << "<text x=\"" << p.left << "\" y=\"" << p.top - 8 << "\" font-weight=\"bold\">" << p.name << "</text>\n";
    if (shaded) {
        out << "<rect x=\"" << coordinate(p.x(shaded->lo)) << "\" y=\"" << p.top << "\" width=\""
            << coordinate(p.x(shaded->hi) - p.x(shaded->lo)) << "\" height=\"" << kPanelHeight << "\" fill=\""
            << kDetailShade << "\"/>\n";
    }

    // Grid and labels: values on the left, time under the panel.
    const double valueStep = tickStep(p.values.span());
    // Starts at the first multiple of the step inside the range, so the labels are round numbers:
    // from 493 with a step of 20 the first line is at 500.
    for (double v = std::ceil(p.values.lo / valueStep) * valueStep; v <= p.values.hi; v += valueStep) {
        const std::string py = coordinate(p.y(v));
        out << "<line x1=\"" << p.left << "\" y1=\"" << py << "\" x2=\"" << p.left + p.width << "\" y2=\"" << py
            << "\" stroke=\"#e0e0e0\"/>\n";
        out << "<text x=\"" << p.left - 6 << "\" y=\"" << coordinate(p.y(v) + 4) << "\" text-anchor=\"end\">"
            << fixed(v, decimalsFor(valueStep)) << "</text>\n";
    }
    const double timeStep = tickStep(p.time.span());
    for (double t = std::ceil(p.time.lo / timeStep) * timeStep; t <= p.time.hi; t += timeStep) {
        const std::string px = coordinate(p.x(t));
        out << "<line x1=\"" << px << "\" y1=\"" << p.top << "\" x2=\"" << px << "\" y2=\"" << p.bottom()
            << "\" stroke=\"#e0e0e0\"/>\n";
        out << "<text x=\"" << px << "\" y=\"" << p.bottom() + 16 << "\" text-anchor=\"middle\">"
            << fixed(t, decimalsFor(timeStep)) << "</text>\n";
    }

    // Everything in this group is cut at the panel's box; the labels above lie outside the box and
    // so must not be part of it.
    out << "<g clip-path=\"url(#" << id << ")\" fill=\"none\">\n";
    for (const Press& press : s.presses) {
        if (!p.time.holds(press.time)) continue;
        const std::string px = coordinate(p.x(press.time));
        out << "<line x1=\"" << px << "\" y1=\"" << p.top << "\" x2=\"" << px << "\" y2=\"" << p.bottom()
            << "\" stroke=\"" << (press.right ? kRightPressColor : kLeftPressColor)
            << "\" stroke-dasharray=\"4 3\"/>\n";
    }
    out << "<path stroke=\"" << kProjectedColor << "\" stroke-width=\"3\" stroke-linecap=\"round\" d=\"";
    for (const Sample& sample : s.projected) {
        if (!p.time.holds(sample.time)) continue;
        // A move followed by a line of length zero. The round caps turn it into a dot, so one path
        // element can hold all the samples.
        out << 'M' << coordinate(p.x(sample.time)) << ' ' << coordinate(p.y(sample.point.*p.axis)) << "h0";
    }
    out << "\"/>\n";
    // Both hold their value until the next one: the target between samples, the pointer
    // between posts. The target's line stops where the stream did. The pointer follows
    // the target closely: it is drawn thinner, on top.
    const struct {
        const std::vector<Sample>* series;
        const char* color;
        double lineBreak;
        double width;
    } steps[] = {{&s.target, kTargetColor, kLineBreak, 3},
                 {&s.posted, kPostedColor, std::numeric_limits<double>::infinity(), 1.2}};
    for (const auto& step : steps) {
        out << "<path stroke=\"" << step.color << "\" stroke-width=\"" << step.width << "\" d=\"";
        std::optional<double> last;
        for (const Sample& sample : *step.series) {
            // Drawn up to the first point past the panel, so that the line reaches its edge.
            if (sample.time < p.time.lo) continue;
            const std::string px = coordinate(p.x(sample.time));
            const std::string py = coordinate(p.y(sample.point.*p.axis));
            // `H` keeps the old value up to the new time and `V` then jumps to the new one, which
            // gives the steps. After a longer gap `M` lifts the pen: target samples 0.3 s apart
            // are not joined, while the pointer's infinite limit never breaks its line.
            if (last && sample.time - *last <= step.lineBreak) {
                out << 'H' << px << 'V' << py;
            } else {
                out << 'M' << px << ' ' << py;
            }
            last = sample.time;
            if (sample.time > p.time.hi) break;
        }
        out << "\"/>\n";
    }
    out << "</g>\n";
}

}  // namespace

void SessionPlot::eventAt(double time) {
    // Only the first call counts. Events without a sample call this too, so the first sample may
    // lie later than zero.
    if (!origin_) origin_ = time;
}

double SessionPlot::sinceStart(double time) {
    // Sets the origin if this is the first event, so the dereference below has a value and that
    // event gets time 0.
    eventAt(time);
    return time - *origin_;
}

void SessionPlot::sampleFiltered(double time, Point projected, Point target) {
    const double t = sinceStart(time);
    // Both are added together with the same time, so the two series match index by index.
    projected_.push_back({t, projected});
    target_.push_back({t, target});
}

void SessionPlot::observe(const nlohmann::ordered_json& observation) {
    // Other observations, and those without a kind, are passed over and do not set the origin. A
    // mouse observation must have t, x, y and type, as at() throws for a missing key.
    if (observation.value("kind", "") != "mouse") return;
    const double t = sinceStart(observation.at("t").get<double>());
    posted_.push_back({t, {observation.at("x").get<double>(), observation.at("y").get<double>()}});
    const int type = observation.at("type").get<int>();
    // A press is stored besides its posted point, with the same time. Other mouse types add only
    // the point.
    if (type == static_cast<int>(MouseEventType::leftDown)) presses_.push_back({t, false});
    if (type == static_cast<int>(MouseEventType::rightDown)) presses_.push_back({t, true});
}

// Measured against the projected samples, not the filtered target, so the delay that filtering
// adds is part of the lag.
PointerFigures SessionPlot::figures() const { return measurePointer(projected_, posted_); }

void SessionPlot::writeFigures(std::ostream& out) const {
    const PointerFigures f = figures();
    // The program's status line may have left the cursor at its start.
    out << "\nplot x: " << describe(f.x) << "\nplot y: " << describe(f.y) << '\n';
}

void SessionPlot::writeSvg(std::ostream& out) const {
    const Series series{projected_, target_, posted_, presses_};
    Range time;
    for (const auto* s : {&projected_, &target_, &posted_}) {
        for (const auto& sample : *s) time.add(sample.time);
    }
    for (const auto& p : presses_) time.add(p.time);
    if (time.empty()) time = {0, 1};
    // A session with a single instant would divide by zero in Panel::x; it gets an axis of one
    // second.
    if (time.span() <= 0) time.hi = time.lo + 1;

    // The detail: around the first press, else the middle of the session.
    const double centre = presses_.empty() ? time.lo + time.span() / 2 : presses_.front().time;
    Range detail{centre - kDetailSpan / 2, centre + kDetailSpan / 2};
    // Slides the detail back into the session. With a session of 0 to 10 s and a press at 0.2 s,
    // the window of -0.4 to 0.8 becomes 0 to 1.2.
    if (detail.lo < time.lo) detail = {time.lo, time.lo + kDetailSpan};
    // Must come second: in a session shorter than 1.2 s the line above can push the end too far,
    // and this one then trims the detail to the whole session.
    if (detail.hi > time.hi) detail = {std::max(time.lo, time.hi - kDetailSpan), time.hi};

    const double detailWidth = (kPlotWidth - kDetailGap) / 2;
    // The order matters: the loop below shades the first two as the full-session panels. Each
    // panel has its own value range, so the detail panels zoom in on values as well as on time.
    const Panel panels[] = {
        {kLeft, kTop, kPlotWidth, time, valueRange(series, time, &Point::x, 10), &Point::x, "x (points)"},
        {kLeft, kTop + kPanelHeight + kPanelGap, kPlotWidth, time, valueRange(series, time, &Point::y, 10),
         &Point::y, "y (points, down the screen)"},
        {kLeft, kDetailTop, detailWidth, detail, valueRange(series, detail, &Point::x, kDetailPadding), &Point::x,
         "detail: x"},
        {kLeft + detailWidth + kDetailGap, kDetailTop, detailWidth, detail,
         valueRange(series, detail, &Point::y, kDetailPadding), &Point::y, "detail: y"},
    };

    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
        << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    // The title is free text, and an unescaped `&` or `<` would make the XML invalid.
    out << "<title>" << xmlEscaped(title_) << "</title>\n";
    out << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out << "<text x=\"" << kLeft << "\" y=\"26\" font-size=\"16\" font-weight=\"bold\">" << xmlEscaped(title_)
        << "</text>\n";

    struct Key {
        const char* label;
        const char* color;
        double width;  // 0: a dot
    };
    const Key keys[] = {{"projected sample", kProjectedColor, 0},
                        {"filtered target", kTargetColor, 3},
                        {"posted pointer", kPostedColor, 1.2},
                        {"left press", kLeftPressColor, 1},
                        {"right press", kRightPressColor, 1}};
    double keyX = kLeft;
    for (const Key& k : keys) {
        if (k.width == 0) {
            out << "<circle cx=\"" << keyX + 8 << "\" cy=\"50\" r=\"2.5\" fill=\"" << k.color << "\"/>\n";
        } else {
            out << "<line x1=\"" << keyX << "\" y1=\"50\" x2=\"" << keyX + 16 << "\" y2=\"50\" stroke=\""
                << k.color << "\" stroke-width=\"" << k.width << "\"/>\n";
        }
        out << "<text x=\"" << keyX + 22 << "\" y=\"54\">" << k.label << "</text>\n";
        keyX += 150;
    }
    const PointerFigures f = figures();
    out << "<text x=\"" << kLeft << "\" y=\"76\">x: " << describe(f.x) << "    y: " << describe(f.y)
        << "</text>\n";
    out << "<text x=\"" << kLeft << "\" y=\"92\" font-size=\"11\" fill=\"#5f6368\">jitter: the pointer's standard "
           "deviation while the aim rests; lag: how far it trails a moving aim</text>\n";

    for (std::size_t i = 0; i < std::size(panels); ++i) {
        // The full-session panels mark the detail's time; the detail panels get no shade, as it
        // would fill them.
        const bool overview = i < 2;
        writePanel(out, panels[i], series, "panel" + std::to_string(i),
                   overview ? std::optional(detail) : std::nullopt);
    }
    out << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << kHeight - 14
        << "\" text-anchor=\"middle\">time (s since the session's first event); the shaded stretch is shown in detail below</text>\n";
    if (projected_.empty() && posted_.empty()) {
        out << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << kTop + kPanelHeight / 2
            << "\" text-anchor=\"middle\" font-size=\"16\">no aim samples and no pointer moves in this session</text>\n";
    }
    out << "</svg>\n";
}

}  // namespace velmora::replay
