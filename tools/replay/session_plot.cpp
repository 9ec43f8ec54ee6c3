#include "session_plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/input_events.hpp"

namespace velmora::replay {

namespace {

// The drawing, in SVG user units.
constexpr double kWidth = 1100;
constexpr double kLeft = 80;
constexpr double kRight = 24;
constexpr double kTop = 84;
constexpr double kPanelHeight = 300;
constexpr double kPanelGap = 56;
constexpr double kBottom = 56;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kHeight = kTop + 2 * kPanelHeight + kPanelGap + kBottom;

constexpr double kLineBreak = 0.25;  // s without a sample: the target's line stops there
constexpr int kTicks = 6;            // about this many labelled ticks per axis
constexpr double kPadding = 0.05;    // of a value range, added on each side

constexpr const char* kProjectedColor = "#9aa0a6";
constexpr const char* kTargetColor = "#1a73e8";
constexpr const char* kPostedColor = "#e8710a";
constexpr const char* kLeftPressColor = "#188038";
constexpr const char* kRightPressColor = "#a142f4";

struct Range {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();

    bool empty() const { return lo > hi; }
    void add(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    double span() const { return hi - lo; }
};

std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string fixed(double value, int decimals) {
    // Rounding must not give a "-0".
    if (std::abs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
    char text[48];
    const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return {text, static_cast<std::size_t>(std::max(length, 0))};
}

std::string coordinate(double v) { return fixed(v, 2); }

// 1, 2 or 5 times a power of ten, near span / kTicks.
double tickStep(double span) {
    const double rough = span / kTicks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= rough) return m * power;
    }
    return 10 * power;
}

int decimalsFor(double step) { return std::max(0, static_cast<int>(-std::floor(std::log10(step)))); }

// A range with room around it, never empty or flat.
Range padded(Range r) {
    if (r.empty()) return {0, 1};
    const double pad = r.span() > 0 ? r.span() * kPadding : 10;
    return {r.lo - pad, r.hi + pad};
}

class Panel {
public:
    Panel(double top, Range time, Range values) : top_(top), time_(time), values_(values) {}

    double x(double t) const { return kLeft + (t - time_.lo) / time_.span() * kPlotWidth; }
    double y(double v) const { return top_ + kPanelHeight - (v - values_.lo) / values_.span() * kPanelHeight; }
    double top() const { return top_; }
    double bottom() const { return top_ + kPanelHeight; }
    const Range& time() const { return time_; }
    const Range& values() const { return values_; }

private:
    double top_;
    Range time_;
    Range values_;
};

}  // namespace

void SessionPlot::sampleFiltered(double time, Point projected, Point target) {
    projected_.push_back({time, projected});
    target_.push_back({time, target});
}

void SessionPlot::observe(const nlohmann::ordered_json& observation) {
    if (observation.value("kind", "") != "mouse") return;
    const double t = observation.at("t").get<double>();
    posted_.push_back({t, {observation.at("x").get<double>(), observation.at("y").get<double>()}});
    const int type = observation.at("type").get<int>();
    if (type == static_cast<int>(MouseEventType::leftDown)) presses_.push_back({t, false});
    if (type == static_cast<int>(MouseEventType::rightDown)) presses_.push_back({t, true});
}

void SessionPlot::writeSvg(std::ostream& out) const {
    Range time;
    for (const auto* series : {&projected_, &target_, &posted_}) {
        for (const auto& s : *series) time.add(s.time);
    }
    for (const auto& p : presses_) time.add(p.time);
    if (time.empty()) time = {0, 1};
    if (time.span() <= 0) time.hi = time.lo + 1;

    // The scale follows what the program made of the samples; projected points far off
    // it are cut at the panel's edge.
    const auto valueRange = [this](double Point::*axis) {
        Range r;
        for (const auto* series : {&target_, &posted_}) {
            for (const auto& s : *series) r.add(s.point.*axis);
        }
        if (r.empty()) {
            for (const auto& s : projected_) r.add(s.point.*axis);
        }
        return padded(r);
    };
    const Panel panels[] = {{kTop, time, valueRange(&Point::x)},
                            {kTop + kPanelHeight + kPanelGap, time, valueRange(&Point::y)}};
    const char* const names[] = {"x (points)", "y (points, down the screen)"};
    const double Point::*axes[] = {&Point::x, &Point::y};

    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
        << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    out << "<title>" << xmlEscaped(title_) << "</title>\n";
    out << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out << "<text x=\"" << kLeft << "\" y=\"26\" font-size=\"16\" font-weight=\"bold\">"
        << xmlEscaped(title_) << "</text>\n";

    // Legend.
    struct Key {
        const char* label;
        const char* color;
        bool dot;
    };
    const Key keys[] = {{"projected sample", kProjectedColor, true},
                        {"filtered target", kTargetColor, false},
                        {"posted pointer", kPostedColor, false},
                        {"left press", kLeftPressColor, false},
                        {"right press", kRightPressColor, false}};
    double keyX = kLeft;
    for (const Key& k : keys) {
        if (k.dot) {
            out << "<circle cx=\"" << keyX + 8 << "\" cy=\"50\" r=\"2.5\" fill=\"" << k.color << "\"/>\n";
        } else {
            out << "<line x1=\"" << keyX << "\" y1=\"50\" x2=\"" << keyX + 16 << "\" y2=\"50\" stroke=\""
                << k.color << "\" stroke-width=\"2\"/>\n";
        }
        out << "<text x=\"" << keyX + 22 << "\" y=\"54\">" << k.label << "</text>\n";
        keyX += 150;
    }

    const double timeStep = tickStep(time.span());
    for (std::size_t i = 0; i < 2; ++i) {
        const Panel& panel = panels[i];
        const double Point::*axis = axes[i];
        const std::string clip = "panel" + std::to_string(i);
        out << "<clipPath id=\"" << clip << "\"><rect x=\"" << kLeft << "\" y=\"" << panel.top()
            << "\" width=\"" << kPlotWidth << "\" height=\"" << kPanelHeight << "\"/></clipPath>\n";
        out << "<rect x=\"" << kLeft << "\" y=\"" << panel.top() << "\" width=\"" << kPlotWidth
            << "\" height=\"" << kPanelHeight << "\" fill=\"#fafafa\" stroke=\"#5f6368\"/>\n";
        out << "<text x=\"" << kLeft << "\" y=\"" << panel.top() - 8 << "\" font-weight=\"bold\">"
            << names[i] << "</text>\n";

        // Grid and labels: values on the left, time under each panel.
        const double valueStep = tickStep(panel.values().span());
        for (double v = std::ceil(panel.values().lo / valueStep) * valueStep; v <= panel.values().hi;
             v += valueStep) {
            const std::string py = coordinate(panel.y(v));
            out << "<line x1=\"" << kLeft << "\" y1=\"" << py << "\" x2=\"" << kLeft + kPlotWidth
                << "\" y2=\"" << py << "\" stroke=\"#e0e0e0\"/>\n";
            out << "<text x=\"" << kLeft - 6 << "\" y=\"" << coordinate(panel.y(v) + 4)
                << "\" text-anchor=\"end\">" << fixed(v, decimalsFor(valueStep)) << "</text>\n";
        }
        for (double t = std::ceil(time.lo / timeStep) * timeStep; t <= time.hi; t += timeStep) {
            const std::string px = coordinate(panel.x(t));
            out << "<line x1=\"" << px << "\" y1=\"" << panel.top() << "\" x2=\"" << px << "\" y2=\""
                << panel.bottom() << "\" stroke=\"#e0e0e0\"/>\n";
            out << "<text x=\"" << px << "\" y=\"" << panel.bottom() + 16 << "\" text-anchor=\"middle\">"
                << fixed(t, decimalsFor(timeStep)) << "</text>\n";
        }

        out << "<g clip-path=\"url(#" << clip << ")\" fill=\"none\">\n";
        for (const Press& p : presses_) {
            const std::string px = coordinate(panel.x(p.time));
            out << "<line x1=\"" << px << "\" y1=\"" << panel.top() << "\" x2=\"" << px << "\" y2=\""
                << panel.bottom() << "\" stroke=\"" << (p.right ? kRightPressColor : kLeftPressColor)
                << "\" stroke-dasharray=\"4 3\"/>\n";
        }
        out << "<path stroke=\"" << kProjectedColor
            << "\" stroke-width=\"3.5\" stroke-linecap=\"round\" d=\"";
        for (const Sample& s : projected_) {
            out << 'M' << coordinate(panel.x(s.time)) << ' ' << coordinate(panel.y(s.point.*axis)) << "h0";
        }
        out << "\"/>\n";
        // Both hold their value until the next one: the target between samples, the
        // pointer between posts. The target's line stops where the stream did.
        const struct {
            const std::vector<Sample>* series;
            const char* color;
            double lineBreak;
        } steps[] = {{&target_, kTargetColor, kLineBreak},
                     {&posted_, kPostedColor, std::numeric_limits<double>::infinity()}};
        for (const auto& step : steps) {
            out << "<path stroke=\"" << step.color << "\" stroke-width=\"1.5\" d=\"";
            std::optional<double> last;
            for (const Sample& s : *step.series) {
                if (last && s.time - *last <= step.lineBreak) {
                    out << 'H' << coordinate(panel.x(s.time)) << 'V' << coordinate(panel.y(s.point.*axis));
                } else {
                    out << 'M' << coordinate(panel.x(s.time)) << ' ' << coordinate(panel.y(s.point.*axis));
                }
                last = s.time;
            }
            out << "\"/>\n";
        }
        out << "</g>\n";
    }
    out << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << kHeight - 14
        << "\" text-anchor=\"middle\">time (s of uptime)</text>\n";
    if (projected_.empty() && posted_.empty()) {
        out << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << kTop + kPanelHeight / 2
            << "\" text-anchor=\"middle\" font-size=\"16\">no aim samples and no pointer moves in this session</text>\n";
    }
    out << "</svg>\n";
}

}  // namespace velmora::replay
