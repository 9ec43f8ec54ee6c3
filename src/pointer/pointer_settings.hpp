#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defaults_store.hpp"

namespace velmora {

// The three numbers with which the user tunes the pointer.
struct PointerSettings {
    double speed = 1.0;   // the aim that reaches a side edge is 25° / speed
    double steady = 0.8;  // Hz: the filters' cut-off at rest
    double quick = 0.01;  // 1/point: how fast the cut-off rises with speed

    friend bool operator==(const PointerSettings&, const PointerSettings&) = default;

    // From the command line, else the store, else the defaults above.
    static PointerSettings load(std::span<const std::string> arguments, const DefaultsStore& store);
    void save(DefaultsStore& store) const;
};

struct Preset {
    std::string_view title;
    double value;
};

std::span<const Preset> speedPresets();
std::span<const Preset> steadinessPresets();

// The whole text as one number: no leading blank, nothing left over.
std::optional<double> wholeNumber(const std::string& text);

// Values the engine cannot work with count as absent, so the next source decides.
bool usableSpeed(double value);        // finite and above 0
bool usableCoefficient(double value);  // finite and 0 or more

// The value of the first argument of the form name=number; nothing when the first
// such argument does not hold a number.
std::optional<double> argument(std::span<const std::string> arguments, std::string_view name);

}  // namespace velmora
