#pragma once

#include <string>

namespace velmora {

// The standard About window. Main thread only.
class AboutWindow {
public:
    virtual ~AboutWindow() = default;
    // Brings the program to the front, ahead of other applications, and shows the
    // window: name, version and icon as installed, and the credits as one line in the
    // small system font.
    virtual void show(const std::string& credits) = 0;
};

}  // namespace velmora
