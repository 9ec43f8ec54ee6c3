/*
 * Keeps each credits text in call order, repeats included, and then reports an "about" event to
 * the shared recorder; the event carries no text, so the wording is found only in the kept list.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/about_window.hpp"
#include "platform/sim/sim_recorder.hpp"

namespace velmora::sim {

// Records the credits of every showing.
class SimAboutWindow final : public AboutWindow {
public:
    explicit SimAboutWindow(SimRecorder& recorder) : recorder_(recorder) {}

    void show(const std::string& credits) override {
        shown_.push_back(credits);
        recorder_.observe("about");
    }
    const std::vector<std::string>& shown() const { return shown_; }

private:
    SimRecorder& recorder_;
    std::vector<std::string> shown_;
};

}  // namespace velmora::sim
