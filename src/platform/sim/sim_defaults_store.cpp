/*
 * Converts stored bools, doubles and texts to the type a reader asks for. A write replaces the
 * entry whatever type it held, then reports to the recorder, even when the value is unchanged.
 */
#include "platform/sim/sim_defaults_store.hpp"

#include <cstdio>

namespace velmora::sim {

// A missing key and a text both read as 0, so a stored text "5" gives 0 here, not 5.
double SimDefaultsStore::doubleValue(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    if (const double* d = std::get_if<double>(&it->second)) return *d;
    if (const bool* b = std::get_if<bool>(&it->second)) return *b ? 1 : 0;
    return 0;
}

bool SimDefaultsStore::boolValue(const std::string& key) const {
    // Follows the numeric reading: 0.5 is true, while a text is false even if it says "true".
    return doubleValue(key) != 0;
}

std::string SimDefaultsStore::text(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return {};
    if (const bool* b = std::get_if<bool>(&it->second)) return *b ? "true" : "false";
    if (const double* d = std::get_if<double>(&it->second)) {
        char text[32];
        // Seventeen significant digits let any finite double be read back exactly; 0.1 becomes
        // 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", *d);
        return text;
    }
    return std::get<std::string>(it->second);
}

void SimDefaultsStore::setDouble(const std::string& key, double value) {
    values_[key] = value;
    recorder_.observe("store", {{"key", key}, {"value", value}});
}

void SimDefaultsStore::setBool(const std::string& key, bool value) {
    values_[key] = value;
    recorder_.observe("store", {{"key", key}, {"value", value}});
}

}  // namespace velmora::sim
