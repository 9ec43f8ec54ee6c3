#pragma once

#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/clock.hpp"

namespace velmora::sim {

// Where the simulated platform reports every effect it records, stamped with virtual
// time. The replay tool writes them out; tests usually read the sims' own records.
class SimRecorder {
public:
    using Observation = nlohmann::ordered_json;

    explicit SimRecorder(const Clock& clock) : clock_(clock) {}

    void setSink(std::function<void(const Observation&)> sink) { sink_ = std::move(sink); }

    void observe(const std::string& kind, const Observation& fields = Observation::object()) {
        if (!sink_) return;
        Observation line = {{"t", clock_.now()}, {"kind", kind}};
        for (const auto& [key, value] : fields.items()) line[key] = value;
        sink_(line);
    }

private:
    const Clock& clock_;
    std::function<void(const Observation&)> sink_;
};

}  // namespace velmora::sim
