#pragma once

#include <string>

namespace velmora::linux_platform {

// Qt ends the process with exit(1) once its own X connection breaks: its warning, then
// Xlib's two fatal lines, then static destructors while the Receiver's thread still
// runs. This makes that end one line naming the server and status 1 at once; nothing is
// lost, as the settings are stored when they change and a recording line by line.
// Call once on the main thread before QApplication; `server` as DISPLAY names it.
void endAtOnceWhenQtLosesTheXServer(std::string server);

}  // namespace velmora::linux_platform
