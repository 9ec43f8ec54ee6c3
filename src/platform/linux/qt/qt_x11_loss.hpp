#pragma once

#include <functional>
#include <string>

namespace velmora::linux_platform {

// Qt ends the process with exit(1) once its own X connection breaks: its warning, then
// Xlib's two fatal lines, then static destructors while the Receiver's thread still
// runs. This makes that end one line naming the server, the task given to
// beforeEndingOnXServerLoss, and at once the end's status (1, or that of an end already
// asked for, as at a logout); nothing is lost, as the settings are stored when they
// change and a recording line by line.
// Call once on the main thread before QApplication; `server` as DISPLAY names it.
void endAtOnceWhenQtLosesTheXServer(std::string server);

// What to do first on that end (on the thread that found the loss): letting go of a held
// button, where another connection still allows it. Set it once what it uses exists, and
// clear it (empty) before that goes. Main thread.
void beforeEndingOnXServerLoss(std::function<void()> task);

}  // namespace velmora::linux_platform
