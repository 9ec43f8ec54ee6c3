#pragma once

namespace velmora {

// Ends the program through the normal application shutdown. Main thread only.
class Termination {
public:
    virtual ~Termination() = default;
    virtual void terminate() = 0;
};

}  // namespace velmora
