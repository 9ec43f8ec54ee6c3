#pragma once

namespace velmora {

// A started repeating timer whose deadlines lie on a fixed grid: deadline k is
// first + k * interval, computed, never accumulated. Its handler may put it to sleep
// by returning false; it then costs nothing until woken.
class GridTimer {
public:
    virtual ~GridTimer() = default;
    // A sleeping timer fires again at its first grid deadline after now; an awake one
    // is left as it is. Call on the timer's own thread.
    virtual void wake() = 0;
};

}  // namespace velmora
