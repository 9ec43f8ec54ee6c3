/*
 * Stands where links would be opened: each request is appended in order, repeats included, and
 * reported as an open-url observation, while no link is actually opened.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/sim/sim_recorder.hpp"
#include "platform/url_opener.hpp"

namespace velmora::sim {

// Records every link it is asked to open.
class SimUrlOpener final : public UrlOpener {
public:
    explicit SimUrlOpener(SimRecorder& recorder) : recorder_(recorder) {}

    void openUrl(const std::string& url) override {
        opened_.push_back(url);
        recorder_.observe("open-url", {{"url", url}});
    }
    const std::vector<std::string>& opened() const { return opened_; }

private:
    SimRecorder& recorder_;
    std::vector<std::string> opened_;
};

}  // namespace velmora::sim
