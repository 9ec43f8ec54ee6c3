#pragma once

#include "platform/termination.hpp"

namespace velmora::linux_platform {

// Leaves Qt's main loop; the program then ends as main returns. Main thread.
class QtTermination final : public Termination {
public:
    void terminate() override;
};

}  // namespace velmora::linux_platform
