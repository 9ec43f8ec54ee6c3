#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pointer/sample_observer.hpp"

namespace velmora::replay {

// Gathers what the program did with each aim sample and where it posted the pointer,
// and draws it as an SVG: x and y against time, one panel each, with the projected
// points, the filtered target, the posted pointer and the button presses; below, the
// same for a short stretch around the first press, where the smoothing shows.
class SessionPlot final : public SampleObserver {
public:
    explicit SessionPlot(std::string title) : title_(std::move(title)) {}

    void sampleFiltered(double time, Point projected, Point target) override;
    // One observation of the simulated platform; mouse events are kept.
    void observe(const nlohmann::ordered_json& observation);

    void writeSvg(std::ostream& out) const;

    struct Sample {
        double time;
        Point point;
    };
    struct Press {
        double time;
        bool right;
    };

private:
    std::string title_;
    std::vector<Sample> projected_;
    std::vector<Sample> target_;
    std::vector<Sample> posted_;
    std::vector<Press> presses_;
};

}  // namespace velmora::replay
