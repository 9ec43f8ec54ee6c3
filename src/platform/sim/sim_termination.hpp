#pragma once

#include "platform/sim/sim_recorder.hpp"
#include "platform/termination.hpp"

namespace velmora::sim {

// Counts the requests to end the program; the simulation itself goes on.
class SimTermination final : public Termination {
public:
    explicit SimTermination(SimRecorder& recorder) : recorder_(recorder) {}

    void terminate() override {
        ++requests_;
        recorder_.observe("quit");
    }
    int requests() const { return requests_; }

private:
    SimRecorder& recorder_;
    int requests_ = 0;
};

}  // namespace velmora::sim
