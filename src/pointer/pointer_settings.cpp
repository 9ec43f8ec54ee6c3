/*
 * Finds the pointer's three numbers and stores them again. load() asks the command line first,
 * then the store, then the defaults, and a value that fails its usable test is passed over for the
 * next source. The same keys serve for the store and, for steady and quick, as argument names;
 * speed is given as a bare number.
 */
#include "pointer/pointer_settings.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace velmora {

namespace {

constexpr const char* kSpeedKey = "speed";
constexpr const char* kSteadyKey = "steady";
constexpr const char* kQuickKey = "quick";

constexpr std::array kSpeedPresets{
    Preset{"Slow", 0.8}, Preset{"Normal", 1.0}, Preset{"Fast", 1.25}, Preset{"Fastest", 1.6}};
constexpr std::array kSteadinessPresets{
    Preset{"Steadier", 0.5}, Preset{"Normal", 0.8}, Preset{"More Responsive", 1.4}};

// The stored value is tested as well, since an unusable speed would otherwise reach the
// projection.
std::optional<double> stored(const DefaultsStore& store, const char* key, bool (*usable)(double)) {
    if (!store.contains(key)) return std::nullopt;
    const double value = store.doubleValue(key);
    return usable(value) ? std::optional(value) : std::nullopt;
}

std::optional<double> usableArgument(std::span<const std::string> arguments,
                                     std::string_view name, bool (*usable)(double)) {
    auto value = argument(arguments, name);
    return value && usable(*value) ? value : std::nullopt;
}

std::optional<double> firstNumber(std::span<const std::string> arguments) {
    // The first argument that is a number decides, usable or not: with "0" and "1.5", load()
    // rejects the 0 and turns to the store, not to 1.5.
    for (const auto& a : arguments)
        if (auto value = wholeNumber(a)) return value;
    return std::nullopt;
}

}  // namespace

std::optional<double> wholeNumber(const std::string& text) {
    // strtod would skip leading blanks, so they are refused here.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Text such as "1.2x" stops strtod early and is refused. "inf" and "nan" do pass, which is why
    // the usable tests ask for a finite value.
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// A speed must be positive because the projection divides by it.
bool usableSpeed(double v) { return std::isfinite(v) && v > 0; }
bool usableCoefficient(double v) { return std::isfinite(v) && v >= 0; }

std::span<const Preset> speedPresets() { return kSpeedPresets; }
std::span<const Preset> steadinessPresets() { return kSteadinessPresets; }

std::optional<double> argument(std::span<const std::string> arguments, std::string_view name) {
    const std::string prefix = std::string(name) + "=";
    for (const auto& a : arguments) {
        // The search ends at the first match, so "steady=x" hides a later "steady=1".
        if (a.starts_with(prefix)) return wholeNumber(a.substr(prefix.size()));
    }
    return std::nullopt;
}

PointerSettings PointerSettings::load(std::span<const std::string> arguments,
                                      const DefaultsStore& store) {
    const PointerSettings defaults;
    PointerSettings s;
    auto speed = firstNumber(arguments);
    if (speed && !usableSpeed(*speed)) speed.reset();
    // value_or evaluates its argument in any case, so the store is read even when the command line
    // gave a speed.
    s.speed = speed.value_or(stored(store, kSpeedKey, usableSpeed).value_or(defaults.speed));
    s.steady = usableArgument(arguments, kSteadyKey, usableCoefficient)
                   .value_or(stored(store, kSteadyKey, usableCoefficient).value_or(defaults.steady));
    s.quick = usableArgument(arguments, kQuickKey, usableCoefficient)
                  .value_or(stored(store, kQuickKey, usableCoefficient).value_or(defaults.quick));
    return s;
}

// Writes all three, including those that came from the command line, so they become the stored
// values of the next load().
void PointerSettings::save(DefaultsStore& store) const {
    store.setDouble(kSpeedKey, speed);
    store.setDouble(kSteadyKey, steady);
    store.setDouble(kQuickKey, quick);
}

}  // namespace velmora
