#pragma once

namespace velmora::linux_platform {

// Wherever there is an X server (also Xwayland in a Wayland session), Qt runs on it, as
// the panel's click-through needs, unless QT_QPA_PLATFORM says otherwise; the loss of
// that server then ends the program at once. Main thread, before QApplication.
void chooseQtPlatform();

}  // namespace velmora::linux_platform
