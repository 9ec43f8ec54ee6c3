#pragma once

#include <map>
#include <string>
#include <variant>

#include "platform/defaults_store.hpp"
#include "platform/sim/sim_recorder.hpp"

namespace velmora::sim {

// An in-memory defaults store; values may also be texts, to show how they read.
class SimDefaultsStore final : public DefaultsStore {
public:
    using Value = std::variant<bool, double, std::string>;

    explicit SimDefaultsStore(SimRecorder& recorder) : recorder_(recorder) {}

    bool contains(const std::string& key) const override { return values_.contains(key); }
    double doubleValue(const std::string& key) const override;
    bool boolValue(const std::string& key) const override;
    std::string text(const std::string& key) const override;
    void setDouble(const std::string& key, double value) override;
    void setBool(const std::string& key, bool value) override;

    // Holds a value without recording a write, as a store from an earlier run would.
    void preload(const std::string& key, Value value) { values_[key] = std::move(value); }
    const std::map<std::string, Value>& values() const { return values_; }

private:
    SimRecorder& recorder_;
    std::map<std::string, Value> values_;
};

}  // namespace velmora::sim
