#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "replay_session.hpp"

namespace velmora::replay {

// Runs the commands of `script`, named `name`, in `session` to its end, or to its first
// fault, reported on `errors` as NAME:LINE: reason. Whether it ran to its end.
bool playScript(std::istream& script, const std::string& name, ReplaySession& session,
                std::ostream& errors);

}  // namespace velmora::replay
