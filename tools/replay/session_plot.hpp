#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pointer/sample_observer.hpp"
#include "pointer_figures.hpp"

namespace velmora::replay {

// Gathers what the program did with each aim sample and where it posted the pointer,
// and draws it as an SVG: x and y against time, one panel each, with the projected
// points, the filtered target, the posted pointer and the button presses; below, the
// same for a short stretch around the first press, where the smoothing shows. The header
// gives the pointer's figures per axis. Time counts from the session's first event.
class SessionPlot final : public SampleObserver {
public:
    explicit SessionPlot(std::string title) : title_(std::move(title)) {}

    // A link event at `time`; the first one is where the time axis starts.
    void eventAt(double time);
    void sampleFiltered(double time, Point projected, Point target) override;
    // One observation of the simulated platform; mouse events are kept.
    void observe(const nlohmann::ordered_json& observation);

    PointerFigures figures() const;
    void writeSvg(std::ostream& out) const;
    // One line per axis: "plot x: jitter at rest ..., lag in moves ...".
    void writeFigures(std::ostream& out) const;

    using Sample = TimedPoint;
    struct Press {
        double time;
        bool right;
    };

private:
    double sinceStart(double time);

    std::string title_;
    std::optional<double> origin_;
    std::vector<Sample> projected_;
    std::vector<Sample> target_;
    std::vector<Sample> posted_;
    std::vector<Press> presses_;
};

}  // namespace velmora::replay
